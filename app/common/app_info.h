#pragma once
// Build-time identity of the app.

namespace AppInfo {
inline constexpr const char *companyName = VELNOR_COMPANY_NAME;
inline constexpr const char *productName = VELNOR_PRODUCT_NAME;
inline constexpr const char *version = VELNOR_VERSION;
} // namespace AppInfo
