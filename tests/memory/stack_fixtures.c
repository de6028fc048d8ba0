/* Functions with known stack faults, built with the libraries' stack report
 * options, so that the stack check is seen to catch each kind of fault. */
#include <string.h>

#define NOINLINE __attribute__((noinline))

/* Within bounds: a small frame and a C library call. */
NOINLINE int fixture_leaf(const char *text) { return (int)strlen(text); }
int fixture_within(const char *text) {
  char copy[64];
  memset(copy, 0, sizeof copy);
  strncpy(copy, text, sizeof copy - 1);
  return fixture_leaf(copy);
}

/* One frame over the limit. */
int fixture_large_frame(int i) {
  volatile char buffer[3000];
  for (int k = 0; k < 3000; ++k) buffer[k] = (char)k;
  return buffer[i % 3000];
}

/* Two frames under the limit each, over it together. */
NOINLINE int fixture_half(int i) {
  volatile char buffer[1200];
  for (int k = 0; k < 1200; ++k) buffer[k] = (char)(k + i);
  return buffer[i % 1200];
}
int fixture_chain(int i) {
  volatile char buffer[1200];
  for (int k = 0; k < 1200; ++k) buffer[k] = (char)k;
  return buffer[i % 1200] + fixture_half(i);
}

/* A frame whose size depends on the argument. */
int fixture_variable_frame(int n) {
  volatile char buffer[n > 0 ? n : 1];
  buffer[0] = 1;
  return buffer[n / 2];
}

/* A call through a pointer. */
int fixture_indirect(int (*callee)(int), int i) { return callee(i) + 1; }

/* Recursion that the compiler cannot turn into a loop. */
struct fixture_tree {
  struct fixture_tree *left, *right;
};
int fixture_recursive(const struct fixture_tree *tree) {
  if (tree == 0) return 0;
  return 1 + fixture_recursive(tree->left) + fixture_recursive(tree->right);
}

/* A call to a function that is neither in these objects nor the C library. */
int fixture_elsewhere(int i);
int fixture_unknown_callee(int i) { return fixture_elsewhere(i) + 1; }
