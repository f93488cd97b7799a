# What the tests share: the duzu2 command (the package compares every value with what it
# prints), the demo acquisition it writes, and the hostile copies made from it.

cli <- function() {
  duzu2:::.demo_command()
}

# Runs the command; returns its standard output as one string and its exit status.
run_cli <- function(...) {
  err <- tempfile("duzu2-stderr")
  on.exit(unlink(err))
  out <- suppressWarnings(system2(cli(), shQuote(c(...)), stdout = TRUE, stderr = err))
  status <- attr(out, "status")
  list(stdout = paste(out, collapse = "\n"), stderr = paste(readLines(err, warn = FALSE),
                                                           collapse = "\n"),
       status = if (is.null(status)) 0L else status)
}

# The command's JSON document for `...` (which must succeed).
cli_json <- function(...) {
  r <- run_cli(...)
  if (r$status != 0L) {
    stop(sprintf("duzu2 %s failed: %s", paste(c(...), collapse = " "), r$stderr))
  }
  jsonlite::fromJSON(r$stdout, simplifyVector = TRUE, simplifyDataFrame = FALSE,
                     simplifyMatrix = FALSE)
}

# The command's error line for `...` (which must fail), and its parts.
cli_error <- function(...) {
  r <- run_cli(...)
  if (r$status == 0L) {
    stop(sprintf("duzu2 %s unexpectedly succeeded", paste(c(...), collapse = " ")))
  }
  line <- sub("^duzu2: error: ", "", r$stderr)
  at <- regexpr(": ", line, fixed = TRUE)
  list(kind = substr(line, 1L, at - 1L), message = substr(line, at + 2L, nchar(line)))
}

# The demo acquisition, written once per test run.
demo_dir <- local({
  dir <- NULL
  function() {
    if (is.null(dir)) {
      dir <<- write_demo(file.path(tempdir(), "duzu2-test-demo"), force = TRUE)
    }
    dir
  }
})

# A fresh copy of the demo to damage.
demo_copy <- function() {
  dir <- tempfile("duzu2-copy")
  dir.create(dir)
  file.copy(list.files(demo_dir(), full.names = TRUE), dir)
  dir
}

read_bytes <- function(path) {
  readBin(path, "raw", file.size(path))
}

flip_byte <- function(path, offset) {
  bytes <- read_bytes(path)
  bytes[offset + 1L] <- xor(bytes[offset + 1L], as.raw(0xff))
  writeBin(bytes, path)
}

truncate_file <- function(path, length) {
  bytes <- read_bytes(path)
  writeBin(bytes[seq_len(length)], path)
}

# The same files in `got` as in `want`, with the same bytes.
same_files <- function(got, want, label) {
  files <- sort(list.files(want, recursive = TRUE, all.files = TRUE))
  expect_identical(sort(list.files(got, recursive = TRUE, all.files = TRUE)), files,
                   label = label)
  for (f in files) {
    expect_identical(read_bytes(file.path(got, f)), read_bytes(file.path(want, f)),
                     label = paste(label, f))
  }
}
