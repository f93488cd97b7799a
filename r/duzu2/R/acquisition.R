# One acquisition opened through the DuzU2 C library. The handle is an external pointer that
# the package's C code owns: close() releases it at once, the garbage collector's finalizer
# when the last reference goes (and at the end of the session).

read_acquisition <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path)) {
    .duzu2_fail("invalid argument", "path must be one non-empty character string")
  }
  path <- path.expand(path)
  handle <- .Call(C_duzu2r_open, enc2native(path))
  structure(list(handle = handle, path = path), class = "duzu2_acquisition")
}

close.duzu2_acquisition <- function(con, ...) {
  .Call(C_duzu2r_close, con$handle)
  invisible(NULL)
}

is_open <- function(acq) {
  .check_acquisition(acq, open = FALSE)
  .Call(C_duzu2r_is_open, acq$handle)
}

print.duzu2_acquisition <- function(x, ...) {
  if (.Call(C_duzu2r_is_open, x$handle)) {
    cat(sprintf("<duzu2 acquisition %s>\n", x$path))
  } else {
    cat(sprintf("<duzu2 acquisition %s (closed)>\n", x$path))
  }
  invisible(x)
}

# The handle of `acq`, refusing anything else (and, with open = TRUE, a closed acquisition).
.check_acquisition <- function(acq, open = TRUE) {
  if (!inherits(acq, "duzu2_acquisition")) {
    .duzu2_fail("invalid argument", "acq must be an acquisition from read_acquisition()")
  }
  if (open && !.Call(C_duzu2r_is_open, acq$handle)) {
    .duzu2_fail("invalid operation", "the acquisition %s is closed", acq$path)
  }
  acq$handle
}

.check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    .duzu2_fail("invalid argument", "%s must be TRUE or FALSE", name)
  }
  x
}
