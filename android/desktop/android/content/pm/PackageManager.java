package android.content.pm;

import com.redizad.bridge.ShellBridge;

/** The desktop JVM's stand-in for Android's PackageManager: it knows the one package it runs. */
public class PackageManager {
    /** Thrown for a package that is not installed. */
    public static class NameNotFoundException extends Exception {
        public NameNotFoundException(String name) {
            super(name);
        }
    }

    private final String installed;

    public PackageManager(String installed) {
        this.installed = installed;
    }

    public PackageInfo getPackageInfo(String packageName, int flags) throws NameNotFoundException {
        if (packageName == null || !packageName.equals(installed)) throw new NameNotFoundException(packageName);
        PackageInfo info = new PackageInfo();
        info.packageName = packageName;
        info.versionCode = Integer.getInteger("redizad.versionCode", 1);
        ShellBridge.log("PackageManager.getPackageInfo " + packageName + " -> versionCode " + info.versionCode);
        return info;
    }
}
