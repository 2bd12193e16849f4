package com.zorqa.host;

import android.os.Bundle;
import com.zorqa.ZorqaMap.AndroidJni;
import com.zorqa.ZorqaMap.ZorqaMap;
import com.zorqa.ZorqaMap.ui.MapRenderer;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicReference;

/**
 * The demo host: the engine's first end-to-end run on this machine. It starts the local map
 * service on a generated city, loads libmapengine.so, starts the engine the way the phone
 * application does (initClass, RecDeviceDpi, InitMapEngine on the main looper; a GL thread with
 * nativeInit, nativeResize and nativeRender on an EGL pbuffer), zooms and moves the map onto the
 * city (MapProc 8193 with w 3, then 4102), draws frames until the picture is stable, takes the
 * engine's screenshot (UI 4105, answered by UI 4000) and writes it as PNG, optionally prints the
 * first rows of a keyword search, and shuts the engine down (UI 6).
 *
 * Threads: the main looper ("zorqa-main") runs every Java-thread call into the engine, in
 * order; the GL thread ("zorqa-gl") owns the pbuffer and makes every GL-thread call; this
 * thread only posts work and waits. The exit code is 0 on success and 1 on any failure.
 *
 * Usage: MapDemo --out FILE --city DIR --service mapservice.py --module DIR
 *                [--keyword K] [--level L] [--width W] [--height H]
 * System properties: zorqa.lib (the engine library), zorqa.hostlib (the GL helper library).
 */
public final class MapDemo {
    private static final int TIMEOUT_MS = 30000;

    private String out;
    private String city;
    private String service;
    private String module;
    private String keyword;
    private int level = 15;
    private int width = 480;
    private int height = 800;
    private long centreX;
    private long centreY;

    private Process serviceProcess;
    private String serviceOrigin;
    private ZorqaMap map;
    private Thread glThread;
    private volatile boolean glRunning = true;
    private volatile String glError;
    private final AtomicReference<byte[]> lastFrame = new AtomicReference<>();
    private volatile boolean frameWanted;
    private volatile long frames;
    private long startNanos;

    private MapDemo() {}

    public static void main(String[] args) {
        // Text is rendered off screen; there is no display.
        System.setProperty("java.awt.headless", "true");
        MapDemo demo = new MapDemo();
        int rc;
        try {
            demo.parse(args);
            demo.run();
            rc = 0;
        } catch (Exception e) {
            System.err.println("demo failed: " + e.getMessage());
            rc = 1;
        } finally {
            demo.stop();
        }
        System.exit(rc);
    }

    private static Exception fail(String why) {
        return new Exception(why);
    }

    private void parse(String[] args) throws Exception {
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            if (i + 1 >= args.length) {
                throw fail("missing value after " + a);
            }
            String v = args[++i];
            switch (a) {
                case "--out": out = v; break;
                case "--city": city = v; break;
                case "--service": service = v; break;
                case "--module": module = v; break;
                case "--keyword": keyword = v; break;
                case "--level": level = Integer.parseInt(v); break;
                case "--width": width = Integer.parseInt(v); break;
                case "--height": height = Integer.parseInt(v); break;
                default: throw fail("unknown option " + a);
            }
        }
        if (out == null || city == null || service == null || module == null) {
            throw fail("usage: MapDemo --out FILE --city DIR --service mapservice.py --module DIR [--keyword K]");
        }
        if (level < 3 || level > 19) {
            throw fail("level must lie in 3..19");
        }
        readCentre();
    }

    // The city's centre in map units, from the "centre" member of its description.
    private void readCentre() throws Exception {
        String text = Files.readString(new File(city, "city.json").toPath(), StandardCharsets.UTF_8);
        int at = text.indexOf("\"centre\"");
        if (at < 0) {
            throw fail("city.json has no centre");
        }
        int open = text.indexOf('[', at);
        int close = text.indexOf(']', open);
        String[] parts = text.substring(open + 1, close).split(",");
        centreX = Long.parseLong(parts[0].trim());
        centreY = Long.parseLong(parts[1].trim());
    }

    private void startService() throws Exception {
        ProcessBuilder pb = new ProcessBuilder("python3", service, "--data", city);
        pb.redirectError(ProcessBuilder.Redirect.INHERIT);
        serviceProcess = pb.start();
        BufferedReader r = new BufferedReader(new InputStreamReader(serviceProcess.getInputStream(), StandardCharsets.UTF_8));
        String line;
        while ((line = r.readLine()) != null) {
            if (line.startsWith("LISTENING ")) {
                String origin = "http://127.0.0.1:" + line.substring(10).trim();
                serviceOrigin = origin;
                HostSettings.set("GetServiceOrigin", origin);
                System.out.println("map service at " + origin);
                Thread drain = new Thread(() -> {
                    try {
                        while (r.readLine() != null) {
                            // the service's own output is not needed
                        }
                    } catch (IOException e) {
                        // the service went away
                    }
                }, "service-output");
                drain.setDaemon(true);
                drain.start();
                return;
            }
        }
        throw fail("the map service did not start");
    }

    private void prepareFolders() throws Exception {
        File m = new File(module);
        File sd = new File(m, "sdcard");
        if (!sd.isDirectory() && !sd.mkdirs()) {
            throw fail("cannot make " + sd);
        }
        String base = m.getAbsolutePath();
        HostSettings.set("GetModuleFileName", base);
        HostSettings.set("GetCachePath", base + "/cache");
        HostSettings.set("getSecondCachePath", base + "/cache2");
        HostSettings.set("GetSDCardPath", sd.getAbsolutePath() + "/");
        // Labels are drawn as real text, as on the phone.
        HostSettings.set("drawText.glyphs", "1");
    }

    private int[] awaitUi(int message, int wParam, int from) throws Exception {
        long end = System.currentTimeMillis() + TIMEOUT_MS;
        int at = from;
        while (true) {
            long left = end - System.currentTimeMillis();
            int[] m = left > 0 ? map.awaitUi(message, at, left) : null;
            if (m == null) {
                throw fail("no UI message " + message + (wParam >= 0 ? " with " + wParam : ""));
            }
            if (wParam < 0 || m[1] == wParam) {
                return m;
            }
            at = m[3] + 1;
        }
    }

    private void startGlThread() throws Exception {
        Object ready = new Object();
        boolean[] opened = {false};
        glThread = new Thread(() -> {
            String why = EglPbuffer.open(width, height);
            synchronized (ready) {
                glError = why;
                opened[0] = true;
                ready.notifyAll();
            }
            if (why != null) {
                return;
            }
            MapRenderer renderer = new MapRenderer();
            renderer.nativeInit();
            renderer.nativeResize(width, height, 100, 5000, 400);
            while (glRunning) {
                renderer.nativeRender();
                ++frames;
                if (frameWanted) {
                    lastFrame.set(EglPbuffer.read());
                    frameWanted = false;
                }
            }
            renderer.nativeDone();
            EglPbuffer.close();
        }, "zorqa-gl");
        glThread.start();
        synchronized (ready) {
            while (!opened[0]) {
                ready.wait();
            }
        }
        if (glError != null) {
            throw fail("GL surface: " + glError);
        }
    }

    private byte[] frame() throws Exception {
        frameWanted = true;
        long end = System.currentTimeMillis() + TIMEOUT_MS;
        while (frameWanted) {
            if (System.currentTimeMillis() > end || !glThread.isAlive()) {
                throw fail("the GL thread stopped drawing");
            }
            Thread.sleep(5);
        }
        return lastFrame.get();
    }

    // Frames until the picture has not changed for 1.5 s (read back every 100 ms); prints when the
    // final picture first appeared, counted from the start of InitMapEngine.
    private void settle() throws Exception {
        long end = System.currentTimeMillis() + 4L * TIMEOUT_MS;
        byte[] previous = null;
        long since = 0;
        while (true) {
            if (System.currentTimeMillis() > end) {
                throw fail("the picture did not settle");
            }
            Thread.sleep(100);
            byte[] f = frame();
            long now = System.nanoTime();
            if (previous == null || !Arrays.equals(previous, f)) {
                previous = f;
                since = now;
            } else if (now - since >= 1500000000L) {
                break;
            }
        }
        System.out.println("picture settled " + (since - startNanos) / 1000000L + " ms after InitMapEngine, "
                + frames + " frames drawn");
    }

    private int onMain(java.util.concurrent.Callable<Integer> work) throws Exception {
        return map.call(work);
    }

    private void search() throws Exception {
        int from = map.uiCount();
        Bundle b = new Bundle();
        b.putInt("act", 11010203);
        b.putInt("opt", 11010101);
        b.putString("key", keyword);
        b.putInt("reccount", 10);
        int sent = onMain(() -> AndroidJni.sendBundle(b));
        if (sent == 0) {
            System.out.println("search \"" + keyword + "\": place search is not built into this engine yet");
            return;
        }
        int[] done = awaitUi(2000, -1, from);
        if (done[2] != 0) {
            System.out.println("search \"" + keyword + "\": status " + done[2]);
            return;
        }
        Bundle rows = map.call(() -> AndroidJni.getNewBundle(11010204, 11, 0));
        if (rows == null) {
            System.out.println("search \"" + keyword + "\": no result");
            return;
        }
        String[] names = rows.getStringArray("strkey1");
        int[] xs = rows.getIntArray("x");
        int[] ys = rows.getIntArray("y");
        int n = names == null ? 0 : names.length;
        for (int i = 0; i < n; ++i) {
            System.out.println("row " + i + ": " + names[i]
                    + (xs != null && ys != null && i < xs.length && i < ys.length ? " at " + xs[i] + "," + ys[i] : ""));
        }
    }

    // The map's current level, whole levels down, as the scale query reports it; 4 (the engine's
    // default) when the query is refused.
    private int startLevel() throws Exception {
        Bundle b = new Bundle();
        b.putInt("act", 15011218);
        int ok = onMain(() -> AndroidJni.sendBundle(b));
        int got = b.getInt("level");
        return ok != 0 && got >= 3 && got <= 19 ? got : 4;
    }

    private void run() throws Exception {
        startService();
        prepareFolders();
        ZorqaMap.loadLibrary(new File(System.getProperty("zorqa.lib")).getAbsolutePath());
        EglPbuffer.load();
        map = new ZorqaMap();
        map.startMainLoop();

        if (onMain(() -> map.initClass(new Bundle(), 0)) != 1) {
            throw fail("initClass refused the Bundle class");
        }
        int from = map.uiCount();
        startNanos = System.nanoTime();
        int started = onMain(() -> {
            map.RecDeviceDpi(240, 240, 240);
            return map.InitMapEngine(width, height);
        });
        if (started != 1) {
            throw fail("the engine did not start");
        }
        awaitUi(33, 1, from);
        startGlThread();

        // The pinch zooms relative to the level the engine starts at: the default on a first start,
        // the saved view on a later one, so both runs end on the same view.
        int base = startLevel();
        final int pinch = (level - base) * 10000;
        onMain(() -> AndroidJni.MapProc(8193, 3, pinch));
        onMain(() -> AndroidJni.MapProc(4102, (int) centreX, (int) centreY));
        System.out.println("view: level " + level + ", centre " + centreX + "," + centreY);
        settle();

        from = map.uiCount();
        int shot = onMain(() -> AndroidJni.MapProc(4105, 0, 0));
        if (shot == 0) {
            throw fail("the engine refused the screenshot");
        }
        int[] saved = awaitUi(4000, -1, from);
        if (saved[2] == 0) {
            throw fail("the screenshot was not saved");
        }
        File shotFile = new File(new File(module, "sdcard"), "verozero.ruv");
        byte[] png = Files.readAllBytes(shotFile.toPath());
        if (png.length < 8 || (png[0] & 0xFF) != 0x89 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') {
            throw fail("the screenshot is not a PNG");
        }
        Files.copy(shotFile.toPath(), new File(out).toPath(), StandardCopyOption.REPLACE_EXISTING);
        System.out.println("wrote " + out + " (" + png.length + " bytes)");

        if (keyword != null) {
            search();
        }

        String logFile = System.getProperty("zorqa.servicelog");
        if (logFile != null) {
            try (java.io.InputStream in = new java.net.URL(serviceOrigin + "/_log").openStream()) {
                Files.write(new File(logFile).toPath(), in.readAllBytes());
            }
        }

        from = map.uiCount();
        onMain(() -> AndroidJni.MapProc(6, 0, 0));
        awaitUi(6, -1, from);
        System.out.println("engine shut down");
    }

    private void stop() {
        glRunning = false;
        if (glThread != null) {
            try {
                glThread.join(5000);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        if (serviceProcess != null) {
            serviceProcess.destroy();
        }
    }
}
