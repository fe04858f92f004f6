#pragma once
// HARBORLINE_UNDER_ASAN is defined when the address sanitizer is built in (gcc and clang).
#if defined(__SANITIZE_ADDRESS__)
#define HARBORLINE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARBORLINE_UNDER_ASAN 1
#endif
#endif
