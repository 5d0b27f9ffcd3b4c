// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reason behind a failed system call, in the user's language. The windows and
// iomconf-cli speak Chinese, so the error numbers they can meet — files and folders,
// serial devices, TCP connections — each have a Chinese text here; any other number
// falls back to the C library's own text, so that no reason is ever lost.
#include <string>
#include <system_error>

namespace iom {

// "权限不够" for EACCES, ...; the C library's text for a number without one.
std::string SystemErrorText(int err);

// The same for an error code of the standard library (std::filesystem): its number
// when it stands for one of the system's, else its own message.
std::string SystemErrorText(const std::error_code& error);

}  // namespace iom
