package android.os;

import java.util.HashMap;

/** Our own key-value record with the calls the engine makes on the platform's Bundle. */
public class Bundle {
    private final HashMap<String, Object> map = new HashMap<>();

    public Bundle() {}

    public void clear() { map.clear(); }
    public boolean containsKey(String key) { return map.containsKey(key); }

    public void putInt(String key, int value) { map.put(key, value); }
    public int getInt(String key) {
        Object v = map.get(key);
        return v instanceof Integer ? (Integer) v : 0;
    }

    public void putString(String key, String value) { map.put(key, value); }
    public String getString(String key) {
        Object v = map.get(key);
        return v instanceof String ? (String) v : null;
    }
}
