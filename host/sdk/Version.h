#pragma once
// The SDK's version value: the host release shifted left by 16 plus the plug-in API number shifted left by 8.
// A plug-in reports the value it was built against from LibVersion; the host loads only its own.

#include "host/win/WinTypes.h"

constexpr ULONG MakeSdkVersion(ULONG release, ULONG api) { return (release << 16) + (api << 8); }

constexpr ULONG kSdkVersion2008 = MakeSdkVersion(9000, 21);   // 9/2008
constexpr ULONG kSdkVersion2009 = MakeSdkVersion(11000, 25);  // 2009
constexpr ULONG kSdkVersion2010 = MakeSdkVersion(12000, 33);  // 2010/2011

#ifndef HOST_SDK_RELEASE
#define HOST_SDK_RELEASE 2010
#endif

#if HOST_SDK_RELEASE == 2008
constexpr ULONG HOST_SDK_VERSION = kSdkVersion2008;
#elif HOST_SDK_RELEASE == 2009
constexpr ULONG HOST_SDK_VERSION = kSdkVersion2009;
#elif HOST_SDK_RELEASE == 2010
constexpr ULONG HOST_SDK_VERSION = kSdkVersion2010;
#else
#error "HOST_SDK_RELEASE must be 2008, 2009 or 2010"
#endif
