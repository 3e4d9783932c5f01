package android.app;

import android.content.Context;
import android.content.pm.PackageManager;

/**
 * The desktop JVM's stand-in for Android's Activity. The package name and version code are those the
 * shell was started with (the system properties "redizad.packageName" and "redizad.versionCode").
 */
public class Activity extends Context {
    @Override
    public String getPackageName() {
        return System.getProperty("redizad.packageName", "com.redizad.desktop");
    }

    @Override
    public PackageManager getPackageManager() {
        return new PackageManager(getPackageName());
    }
}
