// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace iom {
namespace {

// The error numbers a file, a folder, a serial device or a TCP connection can give.
constexpr std::pair<int, const char*> kReasons[] = {
    {EPERM, "不允许的操作"},
    {ENOENT, "没有那个文件或目录"},
    {EINTR, "系统调用被中断"},
    {EIO, "输入/输出错误"},
    {ENXIO, "没有那个设备或地址"},
    {EBADF, "文件描述符无效"},
    {EAGAIN, "资源暂时不可用"},
    {ENOMEM, "内存不足"},
    {EACCES, "权限不够"},
    {EBUSY, "设备或资源忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能跨文件系统移动或链接"},
    {ENODEV, "没有那个设备"},
    {ENOTDIR, "不是目录"},
    {EISDIR, "是一个目录"},
    {EINVAL, "无效的参数"},
    {ENFILE, "系统中打开的文件过多"},
    {EMFILE, "本程序打开的文件过多"},
    {ENOTTY, "不是终端（串口）设备"},
    {ETXTBSY, "文本文件忙"},
    {EFBIG, "文件过大"},
    {ENOSPC, "设备上没有空间"},
    {ESPIPE, "非法定位操作"},
    {EROFS, "只读文件系统"},
    {EMLINK, "链接过多"},
    {EPIPE, "管道已断开"},
    {ENAMETOOLONG, "文件名过长"},
    {ENOLCK, "没有可用的锁"},
    {ENOSYS, "功能未实现"},
    {ENOTEMPTY, "目录非空"},
    {ELOOP, "符号链接的层数过多"},
    {EOVERFLOW, "数值超出数据类型的范围"},
    {EPROTO, "协议错误"},
    {EOPNOTSUPP, "不支持的操作"},
    {EAFNOSUPPORT, "不支持的地址族"},
    {EADDRINUSE, "地址已在使用"},
    {EADDRNOTAVAIL, "无法使用请求的地址"},
    {ENETDOWN, "网络已关闭"},
    {ENETUNREACH, "网络不可达"},
    {ENETRESET, "网络重置了连接"},
    {ECONNABORTED, "连接被本机中止"},
    {ECONNRESET, "连接被对方重置"},
    {ENOBUFS, "没有可用的缓冲区空间"},
    {ENOTCONN, "连接尚未建立"},
    {ETIMEDOUT, "连接超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTDOWN, "主机已关闭"},
    {EHOSTUNREACH, "没有到主机的路由"},
    {ESTALE, "文件句柄已失效"},
    {EDQUOT, "超出磁盘配额"},
    {ECANCELED, "操作已取消"},
};

}  // namespace

std::string SystemErrorText(int err) {
  for (const auto& [number, text] : kReasons)
    if (number == err) return text;
  char buffer[256];
  // GNU strerror_r: returns either buffer or a static text.
  return strerror_r(err, buffer, sizeof buffer);
}

std::string SystemErrorText(const std::error_code& error) {
  const std::error_category& category = error.category();
  if (category == std::generic_category() || category == std::system_category()) return SystemErrorText(error.value());
  return error.message();
}

}  // namespace iom
