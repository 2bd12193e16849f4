package com.zorqa.host;

import java.util.concurrent.ConcurrentHashMap;

/**
 * The answers the stand-in Java side gives the engine: folders, device facts and the
 * switches a test uses to make a call misbehave. Keys are the Java method names
 * ("GetModuleFileName", "getMapTmpStgMax", ...) or a method name with a suffix
 * ("drawText.answer").
 */
public final class HostSettings {
    private static final String NULL_MARK = "\u0000null";
    private static final ConcurrentHashMap<String, String> values = new ConcurrentHashMap<>();

    private HostSettings() {}

    /** Sets an answer; a null value makes a text answer null. */
    public static void set(String key, String value) {
        values.put(key, value == null ? NULL_MARK : value);
    }

    public static void setInt(String key, int value) {
        values.put(key, Integer.toString(value));
    }

    public static void remove(String key) {
        values.remove(key);
    }

    public static void clear() {
        values.clear();
    }

    public static String get(String key, String fallback) {
        String v = values.get(key);
        if (v == null) {
            return fallback;
        }
        return NULL_MARK.equals(v) ? null : v;
    }

    /** Throws when "method.throw" is set: the engine must survive a Java exception in any call. */
    public static void throwIfAsked(String method) {
        String why = get(method + ".throw", null);
        if (why != null) {
            throw new IllegalStateException(why);
        }
    }

    public static int getInt(String key, int fallback) {
        String v = values.get(key);
        if (v == null || NULL_MARK.equals(v)) {
            return fallback;
        }
        try {
            return Integer.parseInt(v.trim());
        } catch (NumberFormatException e) {
            return fallback;
        }
    }
}
