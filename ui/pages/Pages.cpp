/*
 * Holds the single page directory, built on first use with null entries.
 */
#include "ui/pages/Pages.h"

MainWindowPages& CurrentMainWindowPages() {
  static MainWindowPages pages;
  return pages;
}
