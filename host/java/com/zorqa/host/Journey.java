package com.zorqa.host;

import com.zorqa.ZorqaMap.AndroidJni;
import com.zorqa.ZorqaMap.ZorqaMap;
import java.io.File;
import java.io.OutputStream;
import java.io.PrintStream;

/**
 * A long use of the engine over the generated city, step by step, for the journey bench: the demo
 * host's start (local map service, engine on the main looper, GL thread on an EGL pbuffer), then
 * rounds of what a user does (a move to another part of the city at another level, cycling over
 * every level from 3 to 19, a turn and a tilt and back, a keyword search, a car route between two
 * places shown on the route layer), then the engine's shut-down. The native bench calls start,
 * round and finish from its own thread and reads the engine's heap between rounds.
 *
 * Every call returns null on success and the cause of the failure otherwise. While the rounds run,
 * the rows and steps the demo prints go nowhere.
 */
public final class Journey {
    private static final String[] KEYWORDS = {"医院", "学校", "酒店", "银行", "公园", "年嘉湖", "湖滨区", "餐馆"};
    private static final String[][] ROUTES = {{"年嘉湖", "建设光医院"}, {"建设光医院", "年嘉湖"}};

    private static MapDemo demo;
    private static long cityX;
    private static long cityY;
    private static PrintStream out;

    private Journey() {}

    /** Starts the engine: args are the demo's (--out, --city, --service, --module). */
    public static String start(String[] args) {
        try {
            demo = new MapDemo();
            demo.parse(args);
            demo.levelGiven = true;
            cityX = demo.centreX;
            cityY = demo.centreY;
            demo.startService();
            demo.prepareFolders();
            ZorqaMap.loadLibrary(new File(System.getProperty("zorqa.lib")).getAbsolutePath());
            EglPbuffer.load();
            demo.map = new ZorqaMap();
            demo.map.startMainLoop();
            if (demo.onMain(() -> demo.map.initClass(new android.os.Bundle(), 0)) != 1) {
                return "initClass refused the Bundle class";
            }
            int from = demo.map.uiCount();
            int started = demo.onMain(() -> {
                demo.map.RecDeviceDpi(240, 240, 240);
                return demo.map.InitMapEngine(demo.width, demo.height);
            });
            if (started != 1) {
                return "the engine did not start";
            }
            demo.awaitUi(33, 1, from);
            demo.startGlThread();
            demo.applyView();
            out = System.out;
            System.setOut(new PrintStream(OutputStream.nullOutputStream(), false, "UTF-8"));
            return null;
        } catch (Exception e) {
            return "start: " + e.getMessage();
        }
    }

    /** Round n of the journey. */
    public static String round(int n) {
        // The host's record of every engine call is for tests; the phone keeps none, so over a
        // long run it would only grow the Java heap under the figures.
        Recorder.drain();
        int from = demo.map.uiCount();
        try {
            // A move across the city, within 3 km of its centre, at a level that visits every level
            // from 3 to 19 once in 17 rounds.
            demo.level = 3 + (n * 7) % 17;
            demo.centreX = cityX + ((n * 1733L) % 6001) - 3000;
            demo.centreY = cityY + ((n * 2917L) % 6001) - 3000;
            demo.applyView();
            // A turn by two-finger steps, a tilt by the keys, some frames, and back.
            final int turn = 10 + (n * 37) % 80;
            for (int sign : new int[] {1, -1}) {
                for (int left = turn; left > 0; left -= 19) {
                    final int step = sign * Math.min(19, left);
                    demo.onMain(() -> AndroidJni.MapProc(8193, 1, step));
                    demo.frame();
                }
                demo.onMain(() -> AndroidJni.MapProc(5, 0, 0));
                final int key = sign > 0 ? 'W' : 'S';
                for (int i = 0; i < 6; ++i) {
                    demo.onMain(() -> AndroidJni.MapProc(1, key, 0));
                    demo.frame();
                }
            }
            // A keyword search (its markers shown, the view moved onto them) ...
            demo.keyword = KEYWORDS[n % KEYWORDS.length];
            demo.level = 14;
            demo.search();
            demo.applyView();
            // ... and a car route on the route layer, the view fitted to it.
            String[] r = ROUTES[n % ROUTES.length];
            demo.routeFrom = r[0];
            demo.routeTo = r[1];
            long[] box = demo.route();
            demo.centreX = (box[0] + box[2]) / 2;
            demo.centreY = (box[1] + box[3]) / 2;
            demo.level = demo.fitLevel((box[2] - box[0]) / 2.0 + 300, (box[3] - box[1]) / 2.0 + 300, 19);
            demo.applyView();
            return null;
        } catch (Exception e) {
            return "round " + n + ": " + e.getMessage() + "; " + whatHappened(from);
        }
    }

    // The last UI messages of the round and the map service's last requests, for a failure.
    private static String whatHappened(int from) {
        java.util.ArrayList<String> ui = new java.util.ArrayList<>();
        for (int at = from; ; ) {
            int[] m;
            try {
                m = demo.map.awaitUi(-1, at, 0);
            } catch (InterruptedException e) {
                break;
            }
            if (m == null) {
                break;
            }
            ui.add(m[0] + "/" + m[1] + "/" + m[2]);
            at = m[3] + 1;
        }
        StringBuilder b = new StringBuilder("UI messages of the round: " + ui.size() + ", the last:");
        for (int i = Math.max(0, ui.size() - 12); i < ui.size(); ++i) {
            b.append(' ').append(ui.get(i));
        }
        // The service's log is one JSON list of requests; the targets of the last few are enough.
        try (java.io.InputStream in = new java.net.URL(demo.serviceOrigin + "/_log").openStream()) {
            String log = new String(in.readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
            b.append("; the service's last requests:");
            int end = log.length();
            for (int i = 0; i < 4; ++i) {
                int at = log.lastIndexOf("\"target\": \"", end - 1);
                if (at < 0) {
                    break;
                }
                int close = log.indexOf('"', at + 11);
                b.append("\n  ").append(log, at + 11, Math.min(close, at + 11 + 300));
                end = at;
            }
        } catch (java.io.IOException e) {
            b.append("; the service does not answer: ").append(e.getMessage());
        }
        return b.toString();
    }

    /** Shuts the engine down (UI 6), ends the GL thread and the map service. */
    public static String finish() {
        try {
            if (out != null) {
                System.setOut(out);
            }
            int from = demo.map.uiCount();
            demo.onMain(() -> AndroidJni.MapProc(6, 0, 0));
            demo.awaitUi(6, -1, from);
            return null;
        } catch (Exception e) {
            return "shut-down: " + e.getMessage();
        } finally {
            demo.stop();
        }
    }
}
