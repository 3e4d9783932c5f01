package com.redizad.bridge;

import android.app.Activity;

/**
 * The Java half of the shell's Android bridge: the current activity, the runtime-permission facility,
 * and the native entries through which Java reaches the shell. The shell registers the native methods
 * when it starts its Java runtime; every one of them may be called from any Java thread.
 */
public final class ShellBridge {
    /** Permission answers, as {@link #permissionResult} reports them. */
    public static final int GRANTED = 0;
    public static final int DENIED = 1;
    public static final int DENIED_AND_DONT_ASK_AGAIN = 2;

    private static volatile Activity currentActivity;

    private ShellBridge() {}

    /** Hands `message` to the method `methodName` of the components of the scene object `objectName`. */
    public static native void sendMessage(String objectName, String methodName, String message);

    /** One line in the shell's log. */
    public static native void log(String line);

    /** The user's answer to a permission request. */
    public static native void permissionResult(String permission, int status);

    /** The activity the shell runs in: set by the activity when it is created. */
    public static void setCurrentActivity(Activity activity) {
        currentActivity = activity;
    }

    public static Activity currentActivity() {
        Activity activity = currentActivity;
        if (activity == null) {
            synchronized (ShellBridge.class) {
                if (currentActivity == null) currentActivity = Device.newActivity();
                activity = currentActivity;
            }
        }
        return activity;
    }

    public static boolean hasPermission(Activity activity, String permission) {
        return Device.hasPermission(activity, permission);
    }

    /** Asks for the permissions; each answer comes back through {@link #permissionResult}. */
    public static void requestPermissions(Activity activity, String[] permissions) {
        Device.requestPermissions(activity, permissions);
    }
}
