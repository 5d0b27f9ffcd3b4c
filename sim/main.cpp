#include <cstdio>

int main() {
  std::fputs("usage: iomsim --tcp PORT\n", stderr);
  return 2;
}
