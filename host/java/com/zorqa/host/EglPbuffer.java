package com.zorqa.host;

/**
 * The GL surface of the stand-in host: a GLES 1.1 context on an off-screen pbuffer, made current
 * on the thread that opens it (the host's GL thread), as the phone's GL view does for its render
 * thread. The native side lives in the host's own helper library (System.load of its path in the
 * "zorqa.hostlib" property), never in the engine.
 */
public final class EglPbuffer {
    private EglPbuffer() {}

    /** Loads the helper library named by the "zorqa.hostlib" property. */
    public static void load() {
        System.load(System.getProperty("zorqa.hostlib"));
    }

    /** Creates the context and a width x height pbuffer and makes them current; null or a reason. */
    public static native String open(int width, int height);
    /** The surface read back as RGBA bytes, rows top-down. */
    public static native byte[] read();
    /** Releases the context from the thread and destroys everything. */
    public static native void close();
}
