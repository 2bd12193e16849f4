package com.zorqa.host;

import android.os.Bundle;
import com.zorqa.ZorqaMap.AndroidJni;

/**
 * The reference of the place-list benchmark: the Bundle that the engine writes for a keyword answer
 * of n places, built by a plain Java loop (the same keys, the same array kinds, null elements where
 * the engine leaves a text out). Its texts come as UTF-16 units and become new strings, as the
 * engine's do.
 */
public final class PlaceBundleLoop {
    private PlaceBundleLoop() {}

    private static final String[] EXT = {"placename", "placerate", "placeimage", "placecomment", "price", "tag",
            "premium_flag"};

    /**
     * The same Bundle made by native code with the fewest JNI calls that can make it: the floor of
     * any native writer of it (registered by the benchmark).
     */
    public static native Bundle nativeFloor();

    public static Bundle build(char[][] names, char[][] addrs, int[] xs, int[] ys, int total) {
        int n = names.length;
        Bundle b = new Bundle();
        String[] name = new String[n];
        String[] addr = new String[n];
        String[] uid = new String[n];
        int[] type = new int[n];
        int[] acc = new int[n];
        int[] x = new int[n];
        int[] y = new int[n];
        for (int i = 0; i < n; ++i) {
            name[i] = new String(names[i]);
            addr[i] = addrs[i].length == 0 ? null : new String(addrs[i]);
            x[i] = xs[i];
            y[i] = ys[i];
        }
        b.putStringArray("strkey1", name);
        b.putStringArray("strkey2", addr);
        b.putStringArray("strkey4", uid);
        for (String k : EXT)
            b.putStringArray(k, new String[n]);
        b.putIntArray("strkey3", type);
        b.putIntArray("acc_flag", acc);
        b.putIntArray("x", x);
        b.putIntArray("y", y);
        b.putString("placetype", "");
        b.putInt("count", total);
        b.putInt("cityid", 0);
        b.putInt("gel", 0);
        b.putInt("addr", 0);
        return b;
    }

    /** The last Bundle made by the timing loops, so that no loop's work can be dropped as unused. */
    public static volatile Object sink;

    /**
     * Nanoseconds for n place-list Bundles asked of the engine as the application asks for them
     * (getNewBundle 11010204, kind 11), timed here in Java; -1 when one does not come.
     */
    public static long timeEngine(int n) {
        long start = System.nanoTime();
        for (int i = 0; i < n; ++i) {
            Bundle b = AndroidJni.getNewBundle(11010204, 11, 0);
            if (b == null) {
                return -1;
            }
            sink = b;
        }
        return System.nanoTime() - start;
    }

    /** Nanoseconds for n Bundles of the JNI floor (nativeFloor), timed the same way. */
    public static long timeFloor(int n) {
        long start = System.nanoTime();
        for (int i = 0; i < n; ++i) {
            Bundle b = nativeFloor();
            if (b == null) {
                return -1;
            }
            sink = b;
        }
        return System.nanoTime() - start;
    }

    /** Nanoseconds for n Bundles built by the plain Java loop, timed the same way. */
    public static long timeLoop(int n, char[][] names, char[][] addrs, int[] xs, int[] ys, int total) {
        long start = System.nanoTime();
        for (int i = 0; i < n; ++i) {
            sink = build(names, addrs, xs, ys, total);
        }
        return System.nanoTime() - start;
    }
}
