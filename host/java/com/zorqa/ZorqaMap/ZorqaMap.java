package com.zorqa.ZorqaMap;

import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The engine's Java object: it receives every UI message and every engine message.
 * Engine messages are not handled inside the post; they wait in a queue until the
 * main thread hands them back through MsgMapProc, as the application's looper would.
 */
public class ZorqaMap {
    private final LinkedBlockingQueue<int[]> engineMessages = new LinkedBlockingQueue<>();
    private Thread mainLoop;

    /** Handed back to the engine on the main thread; the bridge library provides it. */
    public native int MsgMapProc(int type, int message, int wParam, int lParam);

    public void callBackProc(int message, int wParam, int lParam) {
        Recorder.add("callBackProc", message, wParam, lParam);
        HostSettings.throwIfAsked("callBackProc");
    }

    public void MapcallBackProc(int type, int message, int wParam, int lParam) {
        Recorder.add("MapcallBackProc", type, message, wParam, lParam);
        engineMessages.add(new int[] {type, message, wParam, lParam});
    }

    public int playTTSText(String text) {
        Recorder.add("playTTSText", text);
        return HostSettings.getInt("playTTSText", 1);
    }

    public int getTTSState() {
        Recorder.add("getTTSState");
        HostSettings.throwIfAsked("getTTSState");
        return HostSettings.getInt("getTTSState", 1);
    }

    /**
     * Runs queued engine messages on the calling thread: waits up to timeoutMs for the
     * first, then takes whatever else is waiting. Returns how many were handed back.
     */
    public int pump(long timeoutMs) throws InterruptedException {
        int[] m = engineMessages.poll(timeoutMs, TimeUnit.MILLISECONDS);
        int n = 0;
        while (m != null) {
            MsgMapProc(m[0], m[1], m[2], m[3]);
            ++n;
            m = engineMessages.poll();
        }
        return n;
    }

    public int pending() {
        return engineMessages.size();
    }

    /** Starts a main thread of our own that hands engine messages back for ever. */
    public synchronized void startMainLoop() {
        if (mainLoop != null) {
            return;
        }
        mainLoop = new Thread(() -> {
            try {
                while (true) {
                    pump(1000);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "zorqa-main");
        mainLoop.setDaemon(true);
        mainLoop.start();
    }
}
