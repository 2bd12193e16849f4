package com.zorqa.ZorqaMap.ui;

/** The engine's drawing entry points; every call belongs on the one GL thread. */
public class MapRenderer {
    public native void nativeInit();
    public native void nativeResize(int width, int height, int near, int far, int mid);
    public native void nativeRender();
    public native void nativeDone();
}
