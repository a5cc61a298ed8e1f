/*
 * Holds, as compile-time string views, every piece of text the About window shows: its title, the
 * name and version lines, the rights and contact lines, the home-page line with its help tag, the
 * freeware note, and the two credit headings with their lines. Being inline constexpr, each is one
 * object shared by every includer.
 */
#pragma once
// Everything the About window says about the project, in one place.
#include <string_view>

namespace about {

inline constexpr std::string_view kTitle = "About Tavri";
inline constexpr std::string_view kProductName = "Tavri";
inline constexpr std::string_view kVersion = "Version 5.1";
inline constexpr std::string_view kRights = "\u00A9 The Tavri project";
inline constexpr std::string_view kContact = "tavri@example.org";
inline constexpr std::string_view kHomePage = "https://tavri.example.org";
inline constexpr std::string_view kHomePageTag = "Click here to visit the homepage of the Tavri project.";
inline constexpr std::string_view kFreeware = "FREEWARE";
inline constexpr std::string_view kThanksHeading = "Special thanks to:";
inline constexpr std::string_view kThanks = "Everyone who plays and tests Tavri";
inline constexpr std::string_view kVoicesHeading = "Voices:";
inline constexpr std::string_view kVoices = "Speech synthesizer \u2022 Sound workshop";
inline constexpr std::string_view kCreditTag = "Visit the homepage of the developer.";

} // namespace about
