package com.zorqa.ZorqaMap.control;

import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;

/** The navigation module as far as the engine asks it: its installed version. */
public final class PNavController {
    private PNavController() {}

    public static String checkProgrameVersion() {
        Recorder.add("checkProgrameVersion");
        return HostSettings.get("checkProgrameVersion", "");
    }
}
