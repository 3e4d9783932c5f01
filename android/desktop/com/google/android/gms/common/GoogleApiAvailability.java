package com.google.android.gms.common;

import android.content.Context;
import com.redizad.bridge.ShellBridge;

/** The desktop JVM's stand-in for Google Play services' availability check: always available (0). */
public class GoogleApiAvailability {
    private static final GoogleApiAvailability instance = new GoogleApiAvailability();

    public static GoogleApiAvailability getInstance() {
        return instance;
    }

    public int isGooglePlayServicesAvailable(Context context) {
        ShellBridge.log("GoogleApiAvailability.isGooglePlayServicesAvailable -> 0");
        return 0;
    }
}
