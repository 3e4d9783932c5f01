package com.AppCall.Utils;

import android.app.Activity;
import com.redizad.bridge.ShellBridge;

/**
 * The app plug-in's device class, called by the shell with the current activity first. These are the
 * desktop bodies: each logs its call and answers as a desktop without the feature (no notifications,
 * no location, no SIM, no fraud-client ids). A phone build keeps every signature and replaces the
 * bodies with the Android API calls named in each comment.
 *
 * Calls whose arguments carry keys or tokens (AIHelp, KYC, Riskified, Forter) log only their name.
 */
public final class AppCallJava {
    public AppCallJava() {}

    private static void say(String line) {
        ShellBridge.log("AppCallJava." + line);
    }

    // Toast.makeText(activity, text, Toast.LENGTH_SHORT).show() on the UI thread.
    public static void ShowToast(Activity activity, String text) {
        say("ShowToast " + text);
    }

    // An ACTION_VIEW intent for the package file through a FileProvider.
    public static void InstallApp(Activity activity, String path) {
        say("InstallApp " + path);
    }

    // Settings.ACTION_APPLICATION_DETAILS_SETTINGS, or ACTION_APP_NOTIFICATION_SETTINGS for "Notification".
    public static void openAppSettings(Activity activity, String kind) {
        say("openAppSettings " + kind);
    }

    public static void Test(Activity activity, String text) {
        say("Test " + text);
    }

    public static void InitAIHelp(Activity activity, String json) {
        say("InitAIHelp");
    }

    public static void ShowConversationAIHelp(Activity activity, String json) {
        say("ShowConversationAIHelp");
    }

    public static void UpdateUserInfoAIHelp(Activity activity, String json, String customData) {
        say("UpdateUserInfoAIHelp");
    }

    public static void ResetUserInfoAIHelp(Activity activity) {
        say("ResetUserInfoAIHelp");
    }

    public static void InitForterSdk(Activity activity, String siteId) {
        say("InitForterSdk");
    }

    public static void ForterTrackAction(Activity activity, int action) {
        say("ForterTrackAction " + action);
    }

    public static String GetForterDeviceUID(Activity activity) {
        say("GetForterDeviceUID");
        return "";
    }

    public static void LaunchKYCSdk(Activity activity, String json) {
        say("LaunchKYCSdk");
    }

    public static void InitRiskifiedSdk(Activity activity, String json) {
        say("InitRiskifiedSdk");
    }

    public static void UpdateRiskifiedSessionToken(Activity activity, String token) {
        say("UpdateRiskifiedSessionToken");
    }

    public static void LogRiskifiedRequest(Activity activity, String tag) {
        say("LogRiskifiedRequest");
    }

    public static String GetRiskifiedDeviceID(Activity activity) {
        say("GetRiskifiedDeviceID");
        return "";
    }

    // A restart intent through AlarmManager, then Process.killProcess.
    public static void RestartApp(Activity activity, int code) {
        say("RestartApp " + code);
    }

    // Vibrator.vibrate with the pattern of the kind.
    public static void DoVibrate(Activity activity, int kind) {
        say("DoVibrate " + kind);
    }

    // An ACTION_PICK intent for images; the chosen picture comes back as a message.
    public static void OpenAlbum(Activity activity) {
        say("OpenAlbum");
    }

    // NotificationManagerCompat.from(activity).areNotificationsEnabled().
    public static boolean getUserNotificationStatus(Activity activity) {
        say("getUserNotificationStatus -> false");
        return false;
    }

    // PackageManager.getPackageInfo(packageName, 0) without NameNotFoundException.
    public static boolean IsAppExist(Activity activity, String packageName) {
        say("IsAppExist " + packageName + " -> false");
        return false;
    }

    // LocationManager.isProviderEnabled(GPS_PROVIDER) as a code.
    public static int GetGPSState(Activity activity) {
        say("GetGPSState -> 0");
        return 0;
    }

    // ContextCompat.checkSelfPermission for the two location permissions, as a code.
    public static int GetLocationPermissionStatus(Activity activity) {
        say("GetLocationPermissionStatus -> 0");
        return 0;
    }

    // FusedLocationProviderClient.getLastLocation(); the answer comes back as a message.
    public static void StartGetLastLocation(Activity activity, int mode) {
        say("StartGetLastLocation " + mode);
    }

    public static String AutoGetLastLocation(Activity activity) {
        say("AutoGetLastLocation");
        return "";
    }

    // Geocoder.getFromLocation(latitude, longitude, 1) as text.
    public static String GetGPSInfo(Activity activity, double latitude, double longitude) {
        say("GetGPSInfo");
        return "";
    }

    // TelephonyManager.getSimOperatorName().
    public static String GetTelephonySimOperatorName(Activity activity) {
        say("GetTelephonySimOperatorName");
        return "";
    }
}
