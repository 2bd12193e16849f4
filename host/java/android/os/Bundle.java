package android.os;

import java.util.HashMap;
import java.util.Set;

/**
 * Our own key-value record with the calls the engine makes on the platform's Bundle. A getter of
 * a missing key or of a value of another type answers 0, 0.0 or null, as the platform's does.
 * For tests of hostile input, putThrowing(key) makes every getter of that key throw.
 */
public class Bundle {
    private static final Object THROWING = new Object();
    private final HashMap<String, Object> map = new HashMap<>();

    public Bundle() {}

    public void clear() { map.clear(); }
    public boolean containsKey(String key) { return map.containsKey(key); }
    public int size() { return map.size(); }
    public Set<String> keySet() { return map.keySet(); }

    /** Every getter of key throws an IllegalStateException from now on. */
    public void putThrowing(String key) { map.put(key, THROWING); }

    private Object value(String key) {
        Object v = map.get(key);
        if (v == THROWING) {
            throw new IllegalStateException("hostile key " + key);
        }
        return v;
    }

    public void putInt(String key, int value) { map.put(key, value); }
    public int getInt(String key) {
        Object v = value(key);
        return v instanceof Integer ? (Integer) v : 0;
    }

    public void putLong(String key, long value) { map.put(key, value); }
    public long getLong(String key) {
        Object v = value(key);
        return v instanceof Long ? (Long) v : 0L;
    }

    public void putDouble(String key, double value) { map.put(key, value); }
    public double getDouble(String key) {
        Object v = value(key);
        return v instanceof Double ? (Double) v : 0.0;
    }

    public void putString(String key, String value) { map.put(key, value); }
    public String getString(String key) {
        Object v = value(key);
        return v instanceof String ? (String) v : null;
    }

    public void putStringArray(String key, String[] value) { map.put(key, value); }
    public String[] getStringArray(String key) {
        Object v = value(key);
        return v instanceof String[] ? (String[]) v : null;
    }

    public void putByteArray(String key, byte[] value) { map.put(key, value); }
    public byte[] getByteArray(String key) {
        Object v = value(key);
        return v instanceof byte[] ? (byte[]) v : null;
    }

    public void putIntArray(String key, int[] value) { map.put(key, value); }
    public int[] getIntArray(String key) {
        Object v = value(key);
        return v instanceof int[] ? (int[]) v : null;
    }

    public void putFloatArray(String key, float[] value) { map.put(key, value); }
    public float[] getFloatArray(String key) {
        Object v = value(key);
        return v instanceof float[] ? (float[]) v : null;
    }

    public void putDoubleArray(String key, double[] value) { map.put(key, value); }
    public double[] getDoubleArray(String key) {
        Object v = value(key);
        return v instanceof double[] ? (double[]) v : null;
    }

    public void putBundle(String key, Bundle value) { map.put(key, value); }
    public Bundle getBundle(String key) {
        Object v = value(key);
        return v instanceof Bundle ? (Bundle) v : null;
    }
}
