# Writing: an acquisition's export as `duzu2 export` writes it, and the demo acquisition.

export_acquisition <- function(acq, dir, formats = "csv", minutes = FALSE,
                               apply_offsets = FALSE, force = FALSE, salvage = FALSE,
                               mzml_compression = NULL, mzml_precision = NULL, peaks = FALSE,
                               wavelength = NULL, bandwidth = 4, reference = NULL,
                               reference_bandwidth = 100) {
  handle <- .check_acquisition(acq)
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    .duzu2_fail("invalid argument", "dir must be one non-empty character string")
  }
  if (!is.character(formats) || anyNA(formats)) {
    .duzu2_fail("invalid argument", "formats must be a character vector of format names")
  }
  if (!is.null(mzml_compression) &&
      (!is.character(mzml_compression) || length(mzml_compression) != 1L ||
       is.na(mzml_compression))) {
    .duzu2_fail("invalid argument", "mzml_compression must be \"none\", \"zlib\" or NULL")
  }
  if (!is.null(mzml_precision) &&
      (!is.numeric(mzml_precision) || length(mzml_precision) != 1L || is.na(mzml_precision))) {
    .duzu2_fail("invalid argument", "mzml_precision must be 64, 32 or NULL")
  }
  peak_parameters <- if (isTRUE(peaks)) {
    .peak_parameters(list())
  } else if (is.list(peaks)) {
    .peak_parameters(peaks)
  } else if (identical(peaks, FALSE)) {
    NULL
  } else {
    .duzu2_fail("invalid argument", "peaks must be TRUE, FALSE or a list of peak parameters")
  }
  band <- if (is.null(wavelength)) NULL else
    .band(wavelength, bandwidth, reference, reference_bandwidth)
  summary <- .Call(C_duzu2r_export, handle, path.expand(dir), formats,
                   .check_flag(minutes, "minutes"), .check_flag(apply_offsets, "apply_offsets"),
                   .check_flag(force, "force"), .check_flag(salvage, "salvage"),
                   mzml_compression, mzml_precision, peak_parameters, band)
  invisible(summary)
}

write_demo <- function(dir, force = FALSE, cli = NULL) {
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    .duzu2_fail("invalid argument", "dir must be one non-empty character string")
  }
  command <- .demo_command(cli)
  args <- c("demo", shQuote(path.expand(dir)), if (.check_flag(force, "force")) "--force")
  output <- suppressWarnings(system2(command, args, stdout = TRUE, stderr = TRUE))
  status <- attr(output, "status")
  if (!is.null(status) && status != 0L) {
    .duzu2_fail("invalid argument", "%s demo failed (exit status %d): %s", command, status,
                paste(output, collapse = " "))
  }
  invisible(normalizePath(dir))
}

# The duzu2 command: `cli` when given, else the DUZU2_CLI environment variable, the command
# configure found beside the library, or duzu2 on the PATH.
.demo_command <- function(cli = NULL) {
  candidates <- c(cli, Sys.getenv("DUZU2_CLI"), .configured_cli, Sys.which("duzu2"))
  candidates <- candidates[!is.na(candidates) & nzchar(candidates)]
  for (c in candidates) {
    if (file.exists(c)) {
      return(c)
    }
  }
  .duzu2_fail("invalid argument",
              "the duzu2 command was not found: pass cli, set DUZU2_CLI, or put duzu2 on the PATH")
}
