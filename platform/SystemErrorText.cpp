// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace iom {
namespace {

// The error numbers a file, a folder, a serial device or a TCP connection can give.
constexpr std::pair<int, const char*> kReasons[] = {
    {EPERM, N_("不允许的操作")},
    {ENOENT, N_("没有那个文件或目录")},
    {EINTR, N_("系统调用被中断")},
    {EIO, N_("输入/输出错误")},
    {ENXIO, N_("没有那个设备或地址")},
    {EBADF, N_("文件描述符无效")},
    {EAGAIN, N_("资源暂时不可用")},
    {ENOMEM, N_("内存不足")},
    {EACCES, N_("权限不够")},
    {EBUSY, N_("设备或资源忙")},
    {EEXIST, N_("文件已存在")},
    {EXDEV, N_("不能跨文件系统移动或链接")},
    {ENODEV, N_("没有那个设备")},
    {ENOTDIR, N_("不是目录")},
    {EISDIR, N_("是一个目录")},
    {EINVAL, N_("无效的参数")},
    {ENFILE, N_("系统中打开的文件过多")},
    {EMFILE, N_("本程序打开的文件过多")},
    {ENOTTY, N_("不是终端（串口）设备")},
    {ETXTBSY, N_("文本文件忙")},
    {EFBIG, N_("文件过大")},
    {ENOSPC, N_("设备上没有空间")},
    {ESPIPE, N_("非法定位操作")},
    {EROFS, N_("只读文件系统")},
    {EMLINK, N_("链接过多")},
    {EPIPE, N_("管道已断开")},
    {ENAMETOOLONG, N_("文件名过长")},
    {ENOLCK, N_("没有可用的锁")},
    {ENOSYS, N_("功能未实现")},
    {ENOTEMPTY, N_("目录非空")},
    {ELOOP, N_("符号链接的层数过多")},
    {EOVERFLOW, N_("数值超出数据类型的范围")},
    {EPROTO, N_("协议错误")},
    {EOPNOTSUPP, N_("不支持的操作")},
    {EAFNOSUPPORT, N_("不支持的地址族")},
    {EADDRINUSE, N_("地址已在使用")},
    {EADDRNOTAVAIL, N_("无法使用请求的地址")},
    {ENETDOWN, N_("网络已关闭")},
    {ENETUNREACH, N_("网络不可达")},
    {ENETRESET, N_("网络重置了连接")},
    {ECONNABORTED, N_("连接被本机中止")},
    {ECONNRESET, N_("连接被对方重置")},
    {ENOBUFS, N_("没有可用的缓冲区空间")},
    {ENOTCONN, N_("连接尚未建立")},
    {ETIMEDOUT, N_("连接超时")},
    {ECONNREFUSED, N_("连接被拒绝")},
    {EHOSTDOWN, N_("主机已关闭")},
    {EHOSTUNREACH, N_("没有到主机的路由")},
    {ESTALE, N_("文件句柄已失效")},
    {EDQUOT, N_("超出磁盘配额")},
    {ECANCELED, N_("操作已取消")},
};

}  // namespace

// The table is searched from the top and a match goes through Tr at the time of the call, so the
// constant table holds only untranslated text. A number with no entry, 0 included, drops to the C
// library below.
std::string SystemErrorText(int err) {
  for (const auto& [number, text] : kReasons)
    if (number == err) return Tr(text);
  // The text is copied into the returned std::string before this array goes out of scope. The GNU
  // variant is required: the XSI one returns an int, which does not convert to a string.
  char buffer[256];
  // GNU strerror_r: returns either buffer or a static text.
  return strerror_r(err, buffer, sizeof buffer);
}

std::string SystemErrorText(const std::error_code& error) {
  const std::error_category& category = error.category();
  // Values in these two categories are errno numbers on Linux, so the table can be searched for
  // them. Another category numbers its errors its own way: std::io_errc::stream has the value 1,
  // which the table would report as EPERM, so such an error keeps its own message.
  if (category == std::generic_category() || category == std::system_category()) return SystemErrorText(error.value());
  return error.message();
}

}  // namespace iom
