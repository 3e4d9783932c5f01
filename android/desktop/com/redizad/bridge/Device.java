package com.redizad.bridge;

import android.app.Activity;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The device facilities the bridge needs, for the desktop JVM: an activity of the desktop's own
 * android.app.Activity, and a permission store that grants every request. A phone build replaces this
 * class with one calling ContextCompat.checkSelfPermission and ActivityCompat.requestPermissions (whose
 * answers arrive in the activity's onRequestPermissionsResult and go on to ShellBridge.permissionResult).
 */
public final class Device {
    private static final Set<String> granted = ConcurrentHashMap.newKeySet();

    private Device() {}

    static Activity newActivity() {
        return new Activity();
    }

    static boolean hasPermission(Activity activity, String permission) {
        return permission != null && granted.contains(permission);
    }

    static void requestPermissions(Activity activity, String[] permissions) {
        if (permissions == null) return;
        for (String permission : permissions) {
            if (permission == null) continue;
            granted.add(permission);
            ShellBridge.permissionResult(permission, ShellBridge.GRANTED);
        }
    }

    /** A message the desktop host injects, sent from a Java thread of its own as a plug-in's callback is. */
    public static void postFromJavaThread(String objectName, String methodName, String message) throws InterruptedException {
        Thread sender = new Thread(() -> ShellBridge.sendMessage(objectName, methodName, message), "plugin-callback");
        sender.start();
        sender.join();
    }
}
