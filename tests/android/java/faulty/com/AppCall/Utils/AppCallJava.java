package com.AppCall.Utils;

import android.app.Activity;

/**
 * A plug-in device class with three faults, ahead of the real one on the test's class path: a method
 * that throws, a declared method that is missing (GetGPSState), and one with another signature than
 * the contract's (DoVibrate takes a long).
 */
public final class AppCallJava {
    public AppCallJava() {}

    public static boolean getUserNotificationStatus(Activity activity) {
        throw new IllegalStateException("notification service down");
    }

    public static void DoVibrate(Activity activity, long kind) {}

    public static void InitRiskifiedSdk(Activity activity, String json) {}

    public static void InitForterSdk(Activity activity, String siteId) {}
}
