package android.content;

import android.content.pm.PackageManager;

/** The desktop JVM's stand-in for Android's Context: the package the shell runs as. */
public abstract class Context {
    public abstract String getPackageName();

    public abstract PackageManager getPackageManager();
}
