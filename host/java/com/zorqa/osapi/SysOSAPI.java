package com.zorqa.osapi;

import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;

/** Folders and device facts, answered from the host's settings under the method's name. */
public final class SysOSAPI {
    private SysOSAPI() {}

    private static String text(String method, String fallback) {
        Recorder.add(method);
        HostSettings.throwIfAsked(method);
        return HostSettings.get(method, fallback);
    }

    private static int number(String method, int fallback) {
        Recorder.add(method);
        return HostSettings.getInt(method, fallback);
    }

    private static String folder(String method, String sub) {
        String base = System.getProperty("zorqa.module", "");
        return text(method, base.isEmpty() ? "" : base + sub);
    }

    public static String GetImeiNum() { return text("GetImeiNum", "860000000000001"); }
    public static String GetImeiRand() { return text("GetImeiRand", ""); }
    public static String GetApnProxy() { return text("GetApnProxy", ""); }
    public static String getSecondCachePath() { return folder("getSecondCachePath", "/cache2"); }
    public static String GetCachePath() { return folder("GetCachePath", "/cache"); }
    public static String GetSDCardPath() { return folder("GetSDCardPath", "/sdcard/"); }
    public static String GetModuleFileName() { return folder("GetModuleFileName", ""); }
    public static String GetPhoneOS() { return text("GetPhoneOS", "Linux"); }
    public static String GetPhoneType() { return text("GetPhoneType", "host"); }
    public static String getCPUProcessor() { return text("getCPUProcessor", System.getProperty("os.arch", "")); }
    public static String GetNetMode() { return text("GetNetMode", "wifi"); }
    public static String GetImsiNum() { return text("GetImsiNum", "460000000000001"); }
    public static String GetAppInRomNum() { return text("GetAppInRomNum", "0"); }
    /** Only this host has it: the origin of the local map service the engine is to use. */
    public static String GetServiceOrigin() {
        return text("GetServiceOrigin", System.getProperty("zorqa.service", ""));
    }
    public static int getItsTmpStgMax() { return number("getItsTmpStgMax", 2 * 1024 * 1024); }
    public static int getDomTmpStgMax() { return number("getDomTmpStgMax", 10 * 1024 * 1024); }
    public static int getMapTmpStgMax() { return number("getMapTmpStgMax", 10 * 1024 * 1024); }
}
