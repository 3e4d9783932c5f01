package com.google.android.gms.ads.identifier;

import android.content.Context;
import com.redizad.bridge.ShellBridge;
import java.io.IOException;

/**
 * The desktop JVM's stand-in for Google Play services' advertising-id client: the identifier is the
 * system property "redizad.advertisingId" (by default Google's documented test identifier).
 */
public class AdvertisingIdClient {
    public static final class Info {
        private final String id;

        public Info(String id) {
            this.id = id;
        }

        public String getId() {
            return id;
        }
    }

    public static Info getAdvertisingIdInfo(Context context) throws IOException {
        ShellBridge.log("AdvertisingIdClient.getAdvertisingIdInfo");
        return new Info(System.getProperty("redizad.advertisingId", "38400000-8cf0-11bd-b23e-10b96e40000d"));
    }
}
