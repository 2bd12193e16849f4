package com.zorqa.ZorqaMap;

import android.os.Bundle;
import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;
import com.zorqa.host.TextRasteriser;

/**
 * The engine's message, Bundle, device and position entry points (natives), and the calls the
 * engine makes here: the uid of the place marked on the Java side, and text rendering.
 *
 * Text rendering for the engine's label textures. With the host setting "drawText.glyphs" at
 * "1" (the demo) the texts are drawn for real (TextRasteriser: glyphs over a halo, the
 * measuring call giving each unit's right edge). Otherwise there is no font system behind the
 * stand-in: a unit below 0x80 is half the font size wide, any other unit the full size, and
 * each unit is drawn as a solid box of the first colour, so that the engine's side can check
 * sizes and pixels exactly. "drawText.answer" / "getTextSize.answer" set to "null" or "short"
 * make the answers missing or one entry too short.
 */
public final class AndroidJni {
    private AndroidJni() {}

    public static native int MapProc(int message, int wParam, int lParam);
    public static native int MsgMapProc(int type, int message, int wParam, int lParam);
    public static native int sendBundle(Bundle bundle);
    public static native Bundle getNewBundle(int type, int a, int b);
    public static native void UpdataGPS(double x, double y, float speed, float direction, float radius, int source);
    public static native Bundle GetGPSStatus();
    public static native void SetCellInfo(int a, int b, int c, int d, String text);
    public static native void SetCellData(int a, int b, int c, int d, String t1, String t2, String t3, String t4);
    public static native void SetProxyInfo(String host, int port);
    public static native void sendPhoneInfo(Bundle bundle);
    public static native void setGLInfo(Bundle bundle);
    public static native int IsPressedOnPopup(int x, int y);
    public static native String GetPressedFlsPopupName();
    public static native void renderFlsScreenPos(Object object);

    /** The uid of the place the user marked; "GetBackMarkUid" of the host's settings. */
    public static String GetBackMarkUid() {
        Recorder.add("GetBackMarkUid");
        HostSettings.throwIfAsked("GetBackMarkUid");
        return HostSettings.get("GetBackMarkUid", null);
    }

    static int unitWidth(char c, int fontSize) {
        int w = c < 0x80 ? fontSize / 2 : fontSize;
        return Math.max(w, 1);
    }

    static int pow2(int v) {
        int p = 1;
        while (p < v) {
            p <<= 1;
        }
        return p;
    }

    public static int[] drawText(String text, int fontSize, int style, int[] sizes,
                                 int value1, int value2, int value3, int value4) {
        Recorder.add("drawText", text, fontSize, style, sizes[0], sizes[1],
                value1, value2, value3, value4);
        if ("1".equals(HostSettings.get("drawText.glyphs", ""))) {
            return TextRasteriser.draw(text, fontSize, style, sizes, value1, value2);
        }
        int width = 0;
        for (int i = 0; i < text.length(); ++i) {
            width += unitWidth(text.charAt(i), fontSize);
        }
        int height = Math.max(fontSize, 1);
        int texWidth = pow2(Math.max(width, 1));
        int texHeight = pow2(height);
        sizes[0] = width;
        sizes[1] = height;
        sizes[2] = texWidth;
        sizes[3] = texHeight;
        String answer = HostSettings.get("drawText.answer", "");
        if ("null".equals(answer)) {
            return null;
        }
        int[] pixels = new int[texWidth * texHeight - ("short".equals(answer) ? 1 : 0)];
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[y * texWidth + x] = value1;
            }
        }
        return pixels;
    }

    public static short[] getTextSize(String text, int fontSize) {
        Recorder.add("getTextSize", text, fontSize);
        if ("1".equals(HostSettings.get("drawText.glyphs", ""))) {
            return TextRasteriser.edges(text, fontSize);
        }
        String answer = HostSettings.get("getTextSize.answer", "");
        if ("null".equals(answer)) {
            return null;
        }
        int n = text.length() - ("short".equals(answer) && text.length() > 0 ? 1 : 0);
        short[] widths = new short[n];
        for (int i = 0; i < n; ++i) {
            widths[i] = (short) unitWidth(text.charAt(i), fontSize);
        }
        return widths;
    }
}
