package com.zorqa.host;

import java.util.ArrayList;
import java.util.List;

/**
 * Every call the engine makes into the Java side, in arrival order. A line is
 * "nanoTime|thread|method|arg|arg...", the time from System.nanoTime (the monotonic
 * clock, so native callers can compare it with their own steady clock).
 */
public final class Recorder {
    private static final List<String> lines = new ArrayList<>();

    private Recorder() {}

    public static void add(String method, Object... args) {
        StringBuilder b = new StringBuilder();
        b.append(System.nanoTime()).append('|').append(Thread.currentThread().getName())
                .append('|').append(method);
        for (Object a : args) {
            b.append('|').append(a);
        }
        synchronized (lines) {
            lines.add(b.toString());
        }
    }

    /** Hands out the lines recorded so far and forgets them. */
    public static String[] drain() {
        synchronized (lines) {
            String[] out = lines.toArray(new String[0]);
            lines.clear();
            return out;
        }
    }

    public static int size() {
        synchronized (lines) {
            return lines.size();
        }
    }
}
