package com.zorqa.ZorqaMap;

import com.zorqa.host.HostSettings;
import com.zorqa.host.Recorder;

/**
 * Text rendering for the engine's label textures. There is no font system behind the
 * stand-in: a unit below 0x80 is half the font size wide, any other unit the full size,
 * and each unit is drawn as a solid box of the first colour, so that the engine's side
 * can check sizes and pixels exactly. "drawText.answer" / "getTextSize.answer" set to
 * "null" or "short" make the answers missing or one entry too short.
 */
public final class AndroidJni {
    private AndroidJni() {}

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
