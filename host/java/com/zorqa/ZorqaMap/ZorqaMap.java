package com.zorqa.ZorqaMap;

import android.os.Bundle;
import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;
import java.util.ArrayList;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The engine's Java object: it receives every UI message and every engine message.
 *
 * The application's main thread is a looper: one queue of work run in order on one thread.
 * Engine messages are not handled inside the post; they wait in the queue until the looper
 * hands them back through AndroidJni.MsgMapProc. The host's own calls into the engine
 * (initClass, InitMapEngine, MapProc, sendBundle, ...) go through the same queue with post or
 * call, so every Java-thread call reaches the engine in order on one thread. Either a test
 * pumps the queue on its own thread, or startMainLoop runs it on a thread of its own.
 *
 * UI messages are kept in arrival order; awaitUi lets the host wait for one.
 */
public class ZorqaMap {
    private final LinkedBlockingQueue<Runnable> queue = new LinkedBlockingQueue<>();
    private final ArrayList<int[]> uiMessages = new ArrayList<>();
    private Thread mainLoop;

    /** Loads the engine library for this class loader, as the application does at its start. */
    public static void loadLibrary(String path) {
        System.load(path);
    }

    public native int initClass(Bundle bundle, int flag);
    public native void RecDeviceDpi(int xdpi, int ydpi, int densityDpi);
    public native int InitMapEngine(int width, int height);

    public void callBackProc(int message, int wParam, int lParam) {
        Recorder.add("callBackProc", message, wParam, lParam);
        synchronized (uiMessages) {
            uiMessages.add(new int[] {message, wParam, lParam});
            uiMessages.notifyAll();
        }
        HostSettings.throwIfAsked("callBackProc");
    }

    public void MapcallBackProc(int type, int message, int wParam, int lParam) {
        Recorder.add("MapcallBackProc", type, message, wParam, lParam);
        queue.add(() -> AndroidJni.MsgMapProc(type, message, wParam, lParam));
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

    /** Queues work for the main thread. */
    public void post(Runnable work) {
        queue.add(work);
    }

    /** Runs work on the main thread and waits for its answer. */
    public <T> T call(Callable<T> work) throws InterruptedException, ExecutionException {
        FutureTask<T> task = new FutureTask<>(work);
        queue.add(task);
        return task.get();
    }

    /**
     * Runs queued work on the calling thread: waits up to timeoutMs for the first, then takes
     * whatever else is waiting. Returns how many were run.
     */
    public int pump(long timeoutMs) throws InterruptedException {
        Runnable r = queue.poll(timeoutMs, TimeUnit.MILLISECONDS);
        int n = 0;
        while (r != null) {
            r.run();
            ++n;
            r = queue.poll();
        }
        return n;
    }

    public int pending() {
        return queue.size();
    }

    /** Starts the main thread of our own that runs the queue for ever. */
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

    /** The number of UI messages received so far. */
    public int uiCount() {
        synchronized (uiMessages) {
            return uiMessages.size();
        }
    }

    /** The wParam of the last UI message with this number received so far, or -1 when none came. */
    public int lastUi(int message) {
        synchronized (uiMessages) {
            for (int i = uiMessages.size() - 1; i >= 0; --i) {
                if (uiMessages.get(i)[0] == message) {
                    return uiMessages.get(i)[1];
                }
            }
            return -1;
        }
    }

    /**
     * Waits until a UI message with this number (any, when negative) arrives at or after position from; its
     * {message, wParam, lParam, position}, or null after timeoutMs.
     */
    public int[] awaitUi(int message, int from, long timeoutMs) throws InterruptedException {
        long end = System.nanoTime() + timeoutMs * 1000000L;
        synchronized (uiMessages) {
            while (true) {
                for (int i = from; i < uiMessages.size(); ++i) {
                    int[] m = uiMessages.get(i);
                    if (m[0] == message || message < 0) {
                        return new int[] {m[0], m[1], m[2], i};
                    }
                }
                long left = (end - System.nanoTime()) / 1000000L;
                if (left <= 0) {
                    return null;
                }
                uiMessages.wait(left);
            }
        }
    }
}
