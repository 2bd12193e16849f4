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
 * city (MapProc 8193 with w 3 from the level the engine reports, then 4102), optionally runs a
 * keyword search (its rows printed, its markers on the map) or plans a car route between two
 * named places (its steps printed, the route layer shown and the view fitted to it), turns and
 * tilts the map as the gestures and keys do (8193 with w 1, key 'W' or 'S'), draws frames until
 * the picture is stable, takes the engine's screenshot (UI 4105, answered by UI 4000), writes it
 * as PNG and shuts the engine down (UI 6).
 *
 * Threads: the main looper ("zorqa-main") runs every Java-thread call into the engine, in
 * order; the GL thread ("zorqa-gl") owns the pbuffer and makes every GL-thread call; this
 * thread only posts work and waits. The exit code is 0 on success and 1 on any failure, with
 * one line "demo failed: <cause>" on standard error. A settled picture without a map (one
 * colour, or nothing but the background the engine shows where tiles are missing) is a failure:
 * the cause is a network failure when the engine's map service does not answer, else "no map".
 *
 * Usage: MapDemo --out FILE --city DIR --service mapservice.py --module DIR
 *                [--keyword K | --route FROM TO] [--level L] [--width W] [--height H]
 *                [--rotate DEG] [--overlook DEG]
 * System properties: zorqa.lib (the engine library), zorqa.hostlib (the GL helper library),
 * zorqa.origin (the map service address handed to the engine instead of the local service's).
 */
public final class MapDemo {
    private static final int TIMEOUT_MS = 30000;
    // How long the map's animated move onto a point takes (4102), with a margin.
    private static final long MOVE_FLIGHT_NS = 1200000000L;

    private String out;
    private String city;
    private String service;
    private String module;
    String keyword;
    String routeFrom;
    String routeTo;
    int level = 15;
    boolean levelGiven;
    private int rotate;
    private int overlook;
    int width = 480;
    int height = 800;
    long centreX;
    long centreY;

    private Process serviceProcess;
    String serviceOrigin;
    private String engineOrigin;
    ZorqaMap map;
    private Thread glThread;
    private volatile boolean glRunning = true;
    private volatile String glError;
    private final AtomicReference<byte[]> lastFrame = new AtomicReference<>();
    private volatile boolean frameWanted;
    private volatile long frames;
    long startNanos;

    MapDemo() {}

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

    static final String USAGE = "usage: MapDemo --out FILE --city DIR --service mapservice.py --module DIR"
            + " [--keyword K | --route FROM TO] [--level 3..19] [--width W] [--height H]"
            + " [--rotate DEG] [--overlook DEG]";

    private static int number(String option, String v, int min, int max, String what) throws Exception {
        try {
            int n = Integer.parseInt(v.trim());
            if (n >= min && n <= max) {
                return n;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw fail(option + " expects " + what + " from " + min + " to " + max + ", not \"" + v + "\"");
    }

    // A text argument that the locale mangled on its way in (a code point it could not decode).
    private static String text(String option, String v) throws Exception {
        if (v.indexOf('\uFFFD') >= 0 || (v.indexOf('?') >= 0 && !"UTF-8".equalsIgnoreCase(
                System.getProperty("sun.jnu.encoding", "")))) {
            throw fail(option + " \"" + v + "\" did not arrive as UTF-8 (the JVM decodes arguments as "
                    + System.getProperty("sun.jnu.encoding") + "; run it in a UTF-8 locale)");
        }
        if (v.isEmpty()) {
            throw fail(option + " expects a non-empty text");
        }
        return v;
    }

    void parse(String[] args) throws Exception {
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            int values = "--route".equals(a) ? 2 : 1;
            if (!a.startsWith("--") || !USAGE.contains(a + " ")) {
                throw fail("unknown option " + a + "; " + USAGE);
            }
            if (i + values >= args.length) {
                throw fail(a + " expects " + (values == 2 ? "two place names" : "a value") + "; " + USAGE);
            }
            String v = args[++i];
            switch (a) {
                case "--out": out = v; break;
                case "--city": city = v; break;
                case "--service": service = v; break;
                case "--module": module = v; break;
                case "--keyword": keyword = text(a, v); break;
                case "--route":
                    routeFrom = text(a, v);
                    routeTo = text(a, args[++i]);
                    break;
                case "--level": level = number(a, v, 3, 19, "a map level"); levelGiven = true; break;
                case "--width": width = number(a, v, 16, 4096, "a width in pixels"); break;
                case "--height": height = number(a, v, 16, 4096, "a height in pixels"); break;
                case "--rotate": rotate = number(a, v, -180, 180, "a rotation in degrees"); break;
                case "--overlook": overlook = number(a, v, 0, 45, "an overlook angle in degrees"); break;
                default: throw fail("unknown option " + a);
            }
        }
        if (out == null || city == null || service == null || module == null) {
            throw fail(USAGE);
        }
        if (keyword != null && routeFrom != null) {
            throw fail("--keyword and --route are one each: give one of them");
        }
        checkWritable(new File(out));
        readCentre();
    }

    // The picture's file must be writable before the run, not found out after it.
    private static void checkWritable(File file) throws Exception {
        File dir = file.getAbsoluteFile().getParentFile();
        if (dir == null || !dir.isDirectory()) {
            throw fail("cannot write " + file + ": the folder " + dir + " does not exist");
        }
        if (file.isDirectory()) {
            throw fail("cannot write " + file + ": it is a folder");
        }
        if (file.exists() ? !file.canWrite() : !dir.canWrite()) {
            throw fail("cannot write " + file + ": permission denied");
        }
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

    void startService() throws Exception {
        ProcessBuilder pb = new ProcessBuilder("python3", service, "--data", city);
        pb.redirectError(ProcessBuilder.Redirect.INHERIT);
        serviceProcess = pb.start();
        BufferedReader r = new BufferedReader(new InputStreamReader(serviceProcess.getInputStream(), StandardCharsets.UTF_8));
        String line;
        while ((line = r.readLine()) != null) {
            if (line.startsWith("LISTENING ")) {
                String origin = "http://127.0.0.1:" + line.substring(10).trim();
                serviceOrigin = origin;
                // zorqa.origin points the engine elsewhere (an address nothing answers on, to see
                // the network failure reported).
                engineOrigin = System.getProperty("zorqa.origin", origin);
                HostSettings.set("GetServiceOrigin", engineOrigin);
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

    void prepareFolders() throws Exception {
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

    int[] awaitUi(int message, int wParam, int from) throws Exception {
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

    void startGlThread() throws Exception {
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

    byte[] frame() throws Exception {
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

    // Frames until the picture has not changed for 1.5 s (read back every 100 ms), the map service
    // has had nothing to answer for as long, and the engine's last busy report (UI 39) says idle:
    // on a loaded machine a tile can take longer than that to come, and the loader can spend longer
    // than that on one cycle (the labels' texts) before it asks for the tiles of a new view or
    // places its labels; a picture still waiting for either is not the map. A move reports busy at
    // once and the loader reports idle only after two seconds of cycles with nothing to load.
    // Prints when the final picture first appeared, counted from the start of InitMapEngine.
    private void settle() throws Exception {
        long end = System.currentTimeMillis() + 4L * TIMEOUT_MS;
        byte[] previous = null;
        long since = 0;
        long idleSince = System.nanoTime();
        long received = -1;
        while (true) {
            if (System.currentTimeMillis() > end) {
                throw fail("the picture did not settle");
            }
            Thread.sleep(100);
            byte[] f = frame();
            long[] activity = serviceActivity();
            long now = System.nanoTime();
            if (activity != null && (activity[0] != 0 || activity[1] != received)) {
                idleSince = now;
                received = activity[1];
            }
            if (previous == null || !Arrays.equals(previous, f)) {
                previous = f;
                since = now;
            } else if (now - since >= 1500000000L && now - idleSince >= 1500000000L && map.lastUi(39) != 1) {
                break;
            }
        }
        System.out.println("picture settled " + (since - startNanos) / 1000000L + " ms after InitMapEngine, "
                + frames + " frames drawn");
    }

    int onMain(java.util.concurrent.Callable<Integer> work) throws Exception {
        return map.call(work);
    }

    // Waits for the answer of a search: UI 2000 (kind, status); a status other than 0 fails with why.
    private int[] awaitResult(int from, String what) throws Exception {
        int[] done = awaitUi(2000, -1, from);
        switch (done[2]) {
            case 0: return done;
            case 2: throw fail(what + ": network failure (the map service did not answer)");
            case 11: throw fail(what + ": nothing found");
            default: throw fail(what + ": the search failed with status " + done[2]);
        }
    }

    // The highest level (at most the one asked for) at which a box of that half width and half
    // height around the centre fits in the middle four fifths of the picture.
    int fitLevel(double halfX, double halfY, int most) {
        double span = Math.max(2 * halfX / (0.8 * width), 2 * halfY / (0.8 * height));
        int fit = (int) Math.floor(18 - Math.log(Math.max(span, 1e-3)) / Math.log(2));
        return Math.max(3, Math.min(most, fit));
    }

    void search() throws Exception {
        int from = map.uiCount();
        Bundle b = new Bundle();
        b.putInt("act", 11010203);
        b.putInt("opt", 11010101);
        b.putString("key", keyword);
        b.putInt("reccount", 10);
        if (onMain(() -> AndroidJni.sendBundle(b)) == 0) {
            throw fail("place search is not built into this engine");
        }
        int[] done;
        try {
            done = awaitResult(from, "search \"" + keyword + "\"");
        } catch (Exception e) {
            if (e.getMessage().endsWith("nothing found")) {
                throw fail("no place found for " + keyword);
            }
            throw e;
        }
        Bundle rows = done[1] == 11 ? map.call(() -> AndroidJni.getNewBundle(11010204, 11, 0)) : null;
        String[] names = rows == null ? null : rows.getStringArray("strkey1");
        if (names == null || names.length == 0) {
            throw fail("no place found for " + keyword);
        }
        String[] addresses = rows.getStringArray("strkey2");
        int[] xs = rows.getIntArray("x");
        int[] ys = rows.getIntArray("y");
        double halfX = 0, halfY = 0;
        System.out.println("search \"" + keyword + "\": " + rows.getInt("count")
                + " places, nearest to the view centre first");
        for (int i = 0; i < names.length; ++i) {
            String address = addresses != null && i < addresses.length && addresses[i] != null ? addresses[i] : "";
            long x = xs[i], y = ys[i];
            long metres = Math.round(Math.hypot(x - centreX, y - centreY));
            System.out.println("row " + i + ": " + names[i] + " | " + address + " | " + metres + " m at " + x + "," + y);
            if (!levelGiven && i < 5) {
                // Without a level the view shows the nearest places' markers around the centre.
                halfX = Math.max(halfX, Math.abs(x - centreX) + 150);
                halfY = Math.max(halfY, Math.abs(y - centreY) + 150);
            }
        }
        if (!levelGiven) {
            level = fitLevel(halfX, halfY, level);
        }
    }

    // A car route between two places named as the user types them; returns the bound of its ends.
    long[] route() throws Exception {
        int from = map.uiCount();
        Bundle b = new Bundle();
        b.putInt("act", 11020203);
        b.putInt("opt", 11020102);
        b.putInt("searchtype", 0);
        b.putInt("starttype", 0);
        b.putString("startname", routeFrom);
        b.putInt("endtype", 0);
        b.putString("endname", routeTo);
        onMain(() -> AndroidJni.sendBundle(b));
        String what = "route from " + routeFrom + " to " + routeTo;
        int[] done;
        try {
            done = awaitResult(from, what);
        } catch (Exception e) {
            if (e.getMessage().contains("network failure")) {
                throw e;
            }
            throw fail("no " + what + " (no place of the city has one of these names, or no road joins them)");
        }
        Bundle r = done[1] == 20 ? map.call(() -> AndroidJni.getNewBundle(11020204, 20, 0)) : null;
        String[] steps = r == null ? null : r.getStringArray("strkey3");
        if (steps == null || steps.length == 0) {
            throw fail("no " + what + ": the answer has no steps");
        }
        System.out.println("route " + r.getString("strkey1") + " -> " + r.getString("strkey2") + ": "
                + r.getString("lentips"));
        for (int i = 0; i < steps.length; ++i) {
            System.out.println("step " + i + ": " + steps[i]);
        }
        // The route layer, as the application shows it once a car route is there.
        onMain(() -> AndroidJni.MapProc(4101, 15, 1));
        long sx = r.getInt("startx"), sy = r.getInt("starty"), ex = r.getInt("endx"), ey = r.getInt("endy");
        if (Math.abs(sx * 100 - centreX) < Math.abs(sx - centreX)) {
            // The route's end points come a hundredth of map units smaller than place rows do.
            sx *= 100;
            sy *= 100;
            ex *= 100;
            ey *= 100;
        }
        return new long[] {Math.min(sx, ex), Math.min(sy, ey), Math.max(sx, ex), Math.max(sy, ey)};
    }

    // The level the engine's view is at (the scale bar's answer).
    int currentLevel() throws Exception {
        // The scale is measured on the drawn view: until a frame of it is drawn there is none.
        for (long end = System.currentTimeMillis() + TIMEOUT_MS; System.currentTimeMillis() < end; ) {
            Bundle b = new Bundle();
            b.putInt("act", 15011218);
            if (onMain(() -> AndroidJni.sendBundle(b)) != 0) {
                return b.getInt("level");
            }
            frame();
        }
        throw fail("the engine did not tell its map level");
    }

    // Level and centre as the gestures set them: a pinch from the level the view is at (a kept
    // view starts where it was saved), the finger lifted, then the move.
    void applyView() throws Exception {
        applyView(true);
    }

    // The move is a one-second flight that passes through lower levels. Searches send the view
    // bound of the last frame drawn, and a turn or tilt stops a flight where it is, so before
    // those frames are drawn until the flight is over (wholeFlight). Before the picture settles
    // nothing needs to wait: the flight changes every frame, so the settled picture comes after
    // it, and the level is checked once more on that picture.
    void applyView(boolean wholeFlight) throws Exception {
        final int pinch = (level - currentLevel()) * 10000;
        onMain(() -> AndroidJni.MapProc(8193, 3, pinch));
        onMain(() -> AndroidJni.MapProc(5, 0, 0));
        onMain(() -> AndroidJni.MapProc(4102, (int) centreX, (int) centreY));
        long flightEnd = System.nanoTime() + (wholeFlight ? MOVE_FLIGHT_NS : 0);
        int now = -1;
        for (long end = System.currentTimeMillis() + TIMEOUT_MS; System.currentTimeMillis() < end; ) {
            frame();
            now = currentLevel();
            if (now == level && System.nanoTime() > flightEnd) {
                break;
            }
        }
        frame();
        checkLevel(now);
    }

    private void checkLevel(int now) throws Exception {
        if (now != level) {
            throw fail("the map is at level " + now + " instead of " + level);
        }
    }

    // Rotation by two-finger turns of at most 19 degrees each; overlook by the tilt keys, 5 degrees each.
    private void turnAndTilt() throws Exception {
        for (int left = rotate; left != 0; ) {
            final int step = Math.max(-19, Math.min(19, left));
            onMain(() -> AndroidJni.MapProc(8193, 1, step));
            left -= step;
        }
        onMain(() -> AndroidJni.MapProc(5, 0, 0));
        int keys = Math.round(overlook / 5.0f);
        for (int i = 0; i < keys; ++i) {
            onMain(() -> AndroidJni.MapProc(1, 'S', 0));
        }
        if (rotate != 0 || overlook != 0) {
            System.out.println("view turned " + rotate + " degrees, tilted " + keys * 5 + " degrees");
        }
    }

    // A settled frame without a map: one colour, or the background where tiles are missing
    // (the frame's most common colour covering nearly all of it). Returns why, or null.
    private static String noMap(byte[] rgba) {
        java.util.HashMap<Integer, Integer> counts = new java.util.HashMap<>();
        int samples = 0;
        for (int o = 0; o + 3 < rgba.length; o += 4 * 7) {
            int c = ((rgba[o] & 0xFF) << 16) | ((rgba[o + 1] & 0xFF) << 8) | (rgba[o + 2] & 0xFF);
            counts.merge(c, 1, Integer::sum);
            ++samples;
        }
        int top = 0;
        for (int n : counts.values()) {
            top = Math.max(top, n);
        }
        if (counts.size() <= 2) {
            return "the picture is one colour";
        }
        if (top > 0.97 * samples) {
            return "the picture shows only the background of missing tiles";
        }
        return null;
    }

    // The map service's requests in progress and received so far ({pending, received}), or null
    // when it cannot tell.
    private long[] serviceActivity() {
        try {
            java.net.HttpURLConnection c =
                    (java.net.HttpURLConnection) new java.net.URL(serviceOrigin + "/_activity").openConnection();
            c.setConnectTimeout(2000);
            c.setReadTimeout(2000);
            String text;
            try (java.io.InputStream in = c.getInputStream()) {
                text = new String(in.readAllBytes(), StandardCharsets.UTF_8);
            }
            java.util.regex.Matcher m =
                    java.util.regex.Pattern.compile("\"pending\": (\\d+), \"received\": (\\d+)").matcher(text);
            return m.find() ? new long[] {Long.parseLong(m.group(1)), Long.parseLong(m.group(2))} : null;
        } catch (IOException e) {
            return null;
        }
    }

    // Whether the engine's map service answers at all (a short plain request).
    private boolean originAnswers() {
        try {
            java.net.HttpURLConnection c =
                    (java.net.HttpURLConnection) new java.net.URL(engineOrigin + "/_log").openConnection();
            c.setConnectTimeout(2000);
            c.setReadTimeout(2000);
            c.getResponseCode();
            c.disconnect();
            return true;
        } catch (IOException e) {
            return false;
        }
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
        // The phone's application has its fonts loaded when it starts the engine; this host's
        // load while the engine and the GL surface start, instead of under the first label.
        Thread text = new Thread(TextRasteriser::prepare, "text-prepare");
        text.setDaemon(true);
        text.start();
        int started = onMain(() -> {
            map.RecDeviceDpi(240, 240, 240);
            return map.InitMapEngine(width, height);
        });
        if (started != 1) {
            throw fail("the engine did not start");
        }
        awaitUi(33, 1, from);
        startGlThread();

        // Only a turn or a tilt still has to wait for the last flight.
        final boolean turns = rotate != 0 || overlook != 0;
        applyView(keyword != null || routeFrom != null || turns);
        if (keyword != null) {
            search();
            applyView(turns);  // the result list moved the view onto its places
        }
        if (routeFrom != null) {
            long[] box = route();
            centreX = (box[0] + box[2]) / 2;
            centreY = (box[1] + box[3]) / 2;
            if (!levelGiven) {
                level = fitLevel((box[2] - box[0]) / 2.0 + 300, (box[3] - box[1]) / 2.0 + 300, 19);
            }
            applyView(turns);
        }
        turnAndTilt();
        System.out.println("view: level " + level + ", centre " + centreX + "," + centreY);
        settle();
        checkLevel(currentLevel());
        String empty = noMap(lastFrame.get());
        if (empty != null) {
            if (!originAnswers()) {
                throw fail("network failure: the map service at " + engineOrigin + " does not answer, so no tile came");
            }
            throw fail("no map: " + empty + " (tiles or map styles missing or unreadable)");
        }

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

    void stop() {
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
