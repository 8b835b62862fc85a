// Whether this build runs under AddressSanitizer, which reserves terabytes
// of address space before main, so that no address-space limit can hold it.
#pragma once

namespace kinema::tools {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace kinema::tools
