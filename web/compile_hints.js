//# allFunctionsCalledOnLoad
// Chromium's compile hint, which only works as a file's first line: the whole
// script is compiled as it downloads, off the page's thread, rather than each
// function on its first call while the program starts.  Other browsers read
// a comment.
