#include <cstdio>

int main() {
  std::fputs("usage: iomconf-cli show FILE\n", stderr);
  return 2;
}
