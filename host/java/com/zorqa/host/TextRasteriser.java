package com.zorqa.host;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.GraphicsEnvironment;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.font.FontRenderContext;
import java.awt.font.TextLayout;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Label text as the phone's Java side draws it: real glyphs (java.awt, headless) in the text
 * colour over a halo of the halo colour, in a power-of-two texture whose pixels are ints holding
 * red, green, blue and alpha bytes in memory order (red in the lowest byte), not premultiplied,
 * as the engine uploads them as RGBA bytes and blends with the source alpha.
 *
 * The image is the text's advance plus the halo on each side wide and the font's ascent plus
 * descent plus the halo above and below high; row 0 is the top. The measuring call gives, per
 * UTF-16 unit, the right edge of that unit in the same image, which is how the engine cuts a
 * road name into one quad a character. The measuring call has no style, so the halo of the last
 * drawing of the same text at the same size is used (the engine draws a text before it measures
 * it); a text never drawn is measured without a halo.
 *
 * The font is the first installed one that can show the whole text (CJK names need a CJK font),
 * tried in a fixed order so a label looks the same on every run. Called on the engine's threads;
 * one text is drawn or measured at a time under the class's lock, which also guards the font
 * cache: the JDK's own font code prints -Xcheck:jni reports, and two texts drawn at once printed
 * them into each other's stacks, so that a reader of the output could not tell whose they were.
 *
 * The engine measures a label's text by drawing it (on its loader thread) and draws it again for
 * the texture (on the GL thread) with the same arguments: the last images drawn are kept, and
 * the next draw with the same arguments takes its image instead of drawing it once more.
 *
 * The JDK loads its fonts and its glyph rasteriser on the first text, a few hundred milliseconds
 * that the phone's application has behind it when the engine starts: prepare, on a thread of
 * its own at the start, loads them while the engine starts, so the first label need not wait.
 */
public final class TextRasteriser {
    private static final String[] FAMILIES = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "SansSerif"};
    private static final FontRenderContext FRC = new FontRenderContext(new AffineTransform(), true, true);
    private static final Map<String, Font> FONTS = new HashMap<>();
    private static final Map<String, Integer> HALOS = new HashMap<>();
    // Images drawn and not yet taken by a second draw of the same arguments, the eldest dropped.
    private static final int KEPT = 32;
    private static final Map<String, Drawn> DRAWN = new LinkedHashMap<String, Drawn>(KEPT, 0.75f, true) {
        @Override
        protected boolean removeEldestEntry(Map.Entry<String, Drawn> eldest) {
            return size() > KEPT;
        }
    };
    // A text of the CJK range the city's names use, and the size and halo of a label's.
    private static final String SAMPLE = "\u5730\u56fe\u8def";
    private static String[] installed;

    private static final class Drawn {
        final int[] sizes;
        final int[] pixels;

        Drawn(int[] sizes, int[] pixels) {
            this.sizes = sizes.clone();
            this.pixels = pixels;
        }
    }

    private TextRasteriser() {}

    /** The halo width in pixels of a style byte: 0 to 4. */
    static int halo(int style) {
        return Math.max(0, Math.min(style, 4));
    }

    static synchronized Font font(String text, int size) {
        int px = Math.max(size, 1);
        for (String family : FAMILIES) {
            Font f = cached(family, px);
            if (f.getFamily().equals(family) && f.canDisplayUpTo(text) < 0) {
                return f;
            }
        }
        // Listing every installed family is slow; only a text none of the preferred ones shows needs it.
        if (installed == null) {
            installed = GraphicsEnvironment.getLocalGraphicsEnvironment().getAvailableFontFamilyNames();
            java.util.Arrays.sort(installed);
        }
        for (String family : installed) {
            Font f = cached(family, px);
            if (f.canDisplayUpTo(text) < 0) {
                return f;
            }
        }
        return cached("SansSerif", px);
    }

    private static Font cached(String family, int px) {
        String key = family + "/" + px;
        Font f = FONTS.get(key);
        if (f == null) {
            f = new Font(family, Font.PLAIN, 1).deriveFont((float) px);
            FONTS.put(key, f);
        }
        return f;
    }

    static int pow2(int v) {
        int p = 1;
        while (p < v) {
            p <<= 1;
        }
        return p;
    }

    /**
     * Loads the fonts a label text needs and the JDK's glyph rasteriser, drawing a sample text;
     * the shapes' rasteriser is loaded meanwhile on a second thread, as it needs no font.
     */
    public static void prepare() {
        Thread shapes = new Thread(TextRasteriser::prepareShapes, "text-shapes");
        shapes.setDaemon(true);
        shapes.start();
        image(SAMPLE, 16, 2, new int[4], 0xFF000000, 0xFFFFFFFF);
    }

    private static void prepareShapes() {
        BufferedImage image = new BufferedImage(64, 32, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
        Shape shape = new java.awt.geom.Ellipse2D.Float(4, 4, 40, 20);
        g.setColor(Color.WHITE);
        g.setStroke(new BasicStroke(4f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        g.draw(shape);
        g.setColor(Color.BLACK);
        g.fill(shape);
        g.dispose();
        image.getRGB(0, 0, 64, 32, null, 0, 64);
    }

    /** Fills sizes with width, height, texture width and height; the pixels, or null for no text. */
    public static synchronized int[] draw(String text, int fontSize, int style, int[] sizes, int colour, int haloColour) {
        if (text.isEmpty()) {
            return null;
        }
        String key = fontSize + "/" + style + "/" + colour + "/" + haloColour + "/" + text;
        Drawn kept = DRAWN.remove(key);
        if (kept != null) {
            System.arraycopy(kept.sizes, 0, sizes, 0, 4);
            return kept.pixels;
        }
        int[] pixels = image(text, fontSize, style, sizes, colour, haloColour);
        DRAWN.put(key, new Drawn(sizes, pixels));
        return pixels;
    }

    private static synchronized int[] image(String text, int fontSize, int style, int[] sizes, int colour,
                                            int haloColour) {
        Font f = font(text, fontSize);
        int h = halo(style);
        HALOS.put(fontSize + "/" + text, h);
        BufferedImage probe = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB);
        Graphics2D pg = probe.createGraphics();
        FontMetrics m = pg.getFontMetrics(f);
        pg.dispose();
        int width = (int) Math.ceil(f.getStringBounds(text, FRC).getWidth()) + 2 * h;
        int height = m.getAscent() + m.getDescent() + 2 * h;
        int texWidth = pow2(Math.max(width, 1));
        int texHeight = pow2(Math.max(height, 1));
        sizes[0] = width;
        sizes[1] = height;
        sizes[2] = texWidth;
        sizes[3] = texHeight;

        BufferedImage image = new BufferedImage(texWidth, texHeight, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.VALUE_FRACTIONALMETRICS_ON);
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
        TextLayout layout = new TextLayout(text, f, g.getFontRenderContext());
        Shape outline = layout.getOutline(AffineTransform.getTranslateInstance(h, h + m.getAscent()));
        if (h > 0 && (haloColour >>> 24) != 0) {
            g.setColor(toColor(haloColour));
            g.setStroke(new BasicStroke(2f * h, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
            g.draw(outline);
        }
        g.setColor(toColor(colour));
        g.fill(outline);
        g.dispose();

        int[] argb = image.getRGB(0, 0, texWidth, texHeight, null, 0, texWidth);
        for (int i = 0; i < argb.length; ++i) {
            int p = argb[i];
            // ARGB to the engine's memory order: red and blue change places.
            argb[i] = (p & 0xFF00FF00) | ((p >>> 16) & 0xFF) | ((p & 0xFF) << 16);
        }
        return argb;
    }

    /** The right edge of each UTF-16 unit in the image that draw makes of the same text. */
    public static synchronized short[] edges(String text, int fontSize) {
        short[] out = new short[text.length()];
        if (text.isEmpty()) {
            return out;
        }
        Font f = font(text, fontSize);
        int h;
        synchronized (TextRasteriser.class) {
            h = HALOS.getOrDefault(fontSize + "/" + text, 0);
        }
        for (int i = 0; i < text.length(); ++i) {
            double advance = f.getStringBounds(text, 0, i + 1, FRC).getWidth();
            int right = (int) Math.round(advance) + h;
            out[i] = (short) Math.min(right, Short.MAX_VALUE);
        }
        return out;
    }

    /** An engine colour (red in the lowest byte, alpha in the highest) as an AWT colour. */
    static Color toColor(int c) {
        return new Color(c & 0xFF, (c >>> 8) & 0xFF, (c >>> 16) & 0xFF, (c >>> 24) & 0xFF);
    }
}
