# Every value the package hands out against what the duzu2 command prints as JSON for the same
# acquisition: the declarations, every trace in every time form, the spectra, the method and the
# sample information. Numbers are compared exactly: the command writes the shortest text that
# reads back to the library's double.

test_that("the declarations are the command's", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  got <- traces(acq)
  want <- cli_json("traces", demo_dir(), "--json")$declarations
  expect_identical(names(got), c("id", "description", "instrument", "kind", "unit_symbol",
                                 "offset_min", "points"))
  expect_identical(nrow(got), length(want))
  field <- function(name) unlist(lapply(want, function(d) d[[name]]))
  expect_identical(got$id, as.integer(field("trace_id")))
  expect_identical(got$description, field("description"))
  expect_identical(got$instrument, field("instrument"))
  expect_identical(got$kind, field("type"))
  expect_identical(got$unit_symbol, field("unit_symbol"))
  expect_identical(got$offset_min, as.numeric(field("time_offset")))
  expect_identical(got$points, as.numeric(field("points")))
  # The demo has every kind of unit, among them one that is not ASCII and one that is empty.
  expect_true(all(c("mAU", "counts", "bar", "\u00b5L/min", "%", "") %in% got$unit_symbol))
  expect_identical(Encoding(got$unit_symbol[got$unit_symbol == "\u00b5L/min"]), "UTF-8")
})

test_that("every trace is the command's, in seconds and minutes, with and without offsets", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  ids <- traces(acq)$id
  for (minutes in c(FALSE, TRUE)) {
    for (offsets in c(FALSE, TRUE)) {
      args <- c("trace", demo_dir(), ids, "--json", if (minutes) "--minutes",
                if (offsets) "--apply-offsets")
      want <- do.call(cli_json, as.list(args))
      expect_identical(want$time_unit, if (minutes) "min" else "s")
      for (w in want$traces) {
        label <- sprintf("trace %d, minutes %s, offsets %s", w$trace_id, minutes, offsets)
        got <- trace(acq, w$trace_id, minutes = minutes, apply_offsets = offsets)
        time_name <- if (minutes) "time_min" else "time_s"
        expect_identical(names(got), c(time_name, "value"), label = label)
        expect_identical(got[[time_name]], as.numeric(w[[paste0("times_", want$time_unit)]]),
                         label = label)
        expect_identical(got$value, as.numeric(w$values), label = label)
        expect_identical(attr(got, "unit"), w$unit_symbol, label = label)
        expect_identical(attr(got, "time_unit"), want$time_unit, label = label)
        expect_identical(attr(got, "time_offsets_applied"), offsets, label = label)
        expect_identical(attr(got, "time_offset_min"), as.numeric(w$time_offset), label = label)
      }
    }
  }
  # The offset moves the MS trace, and only by its own offset (-0.1 min).
  plain <- trace(acq, 3)
  moved <- trace(acq, 3, apply_offsets = TRUE)
  expect_equal(moved$time_s - plain$time_s, rep(-6, nrow(plain)))
  expect_identical(trace(acq, 0, apply_offsets = TRUE), {
    t <- trace(acq, 0)
    attr(t, "time_offsets_applied") <- TRUE
    t
  })
})

test_that("the spectra matrix is the command's, row by row", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  for (minutes in c(FALSE, TRUE)) {
    args <- c("spectra", demo_dir(), "--json", if (minutes) "--minutes", "--apply-offsets")
    want <- do.call(cli_json, as.list(args))
    m <- spectra(acq, minutes = minutes, apply_offsets = TRUE)
    time_name <- if (minutes) "time_min" else "time_s"
    rows <- want$spectra
    expect_identical(dim(m), c(length(rows), length(want$wavelengths_nm)))
    expect_identical(attr(m, "wavelengths_nm"), as.numeric(want$wavelengths_nm))
    expect_identical(attr(m, "times"),
                     vapply(rows, function(r) as.numeric(r[[time_name]]), 0))
    expect_identical(names(dimnames(m)), c(time_name, "wavelength_nm"))
    expect_identical(dimnames(m)[[2]], as.character(want$wavelengths_nm))
    expect_identical(attr(m, "unit"), want$intensity_unit)
    for (i in seq_along(rows)) {
      expect_identical(unname(m[i, ]), as.numeric(rows[[i]]$intensities),
                       label = sprintf("spectrum %d", i))
    }
  }
  expect_identical(dimnames(m)[[2]][c(1, 33)], c("190", "254"))
})

test_that("the method is the command's", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  got <- method(acq)
  want <- cli_json("info", demo_dir(), "--json")$method
  expect_identical(got$flow_rate, want$flow_rate)
  expect_identical(got$flow_rate_unit, want$flow_rate_unit)
  d <- got$detectors
  expect_identical(nrow(d), length(want$detectors))
  for (i in seq_along(want$detectors)) {
    w <- want$detectors[[i]]
    expect_identical(d$entry[i], as.integer(w$entry))
    expect_identical(d$kind_code[i], as.integer(w$kind_code))
    expect_identical(d$kind[i], w$kind)
    expect_identical(d$name[i], w$name)
    expect_identical(d$instrument[i], w$instrument)
    expect_identical(d$wavelength_nm[i],
                     if (is.null(w$wavelength_nm)) NA_integer_ else as.integer(w$wavelength_nm))
    expect_identical(d$trace_ids[[i]], as.integer(w$trace_ids))
  }
})

test_that("the sample information is the file's bytes and the command's fields", {
  acq <- read_acquisition(demo_dir())
  on.exit(close(acq))
  got <- sample_info(acq)
  expect_identical(got$xml, read_bytes(file.path(demo_dir(), "sampleinfo.xml")))
  want <- cli_json("info", demo_dir(), "--json")$sample_information
  expect_identical(got$well_formed, want$well_formed)
  # The command lists each element with its attributes; the package flattens them as the
  # mzML export does, each attribute (named by its element, "@" and its own name) before its
  # element's text.
  flat <- character()
  for (f in want$fields) {
    for (a in names(f$attributes)) {
      flat[[paste0(f$name, "@", a)]] <- f$attributes[[a]]
    }
    flat[[f$name]] <- f$value
  }
  expect_identical(got$fields, flat)
  expect_identical(got$fields[["InjectionVolume@unit"]], "\u00b5L")
})

test_that("an acquisition without sampleinfo.xml has no sample information", {
  dir <- demo_copy()
  unlink(file.path(dir, "sampleinfo.xml"))
  acq <- read_acquisition(dir)
  on.exit(close(acq))
  expect_identical(sample_info(acq), list(xml = raw(0), well_formed = FALSE,
                                          fields = setNames(character(), character())))
})

test_that("an acquisition opens by its directory or its .unt file alike", {
  by_dir <- read_acquisition(demo_dir())
  by_file <- read_acquisition(file.path(demo_dir(), "demo.unt"))
  on.exit({
    close(by_dir)
    close(by_file)
  })
  expect_identical(traces(by_dir), traces(by_file))
  expect_identical(trace(by_dir, 2), trace(by_file, 2))
})

test_that("an acquisition without spectra has none", {
  dir <- demo_copy()
  unlink(file.path(dir, "demo.u2"))
  acq <- read_acquisition(dir)
  on.exit(close(acq))
  expect_null(spectra(acq))
  expect_identical(nrow(traces(acq)), 13L)
})
