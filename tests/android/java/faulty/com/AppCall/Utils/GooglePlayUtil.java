package com.AppCall.Utils;

import android.app.Activity;

/** A billing class whose connection cannot be made. */
public final class GooglePlayUtil {
    public GooglePlayUtil() {}

    public void Init(Activity activity) {
        throw new UnsupportedOperationException("billing is not available on this device");
    }
}
