package android.content.pm;

/** The desktop JVM's stand-in for Android's PackageInfo. */
public class PackageInfo {
    public String packageName;
    public int versionCode;
}
