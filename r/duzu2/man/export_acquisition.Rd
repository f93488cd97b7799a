\name{export_acquisition}
\alias{export_acquisition}
\title{Export an acquisition as the duzu2 command does}
\description{
Writes everything the acquisition holds into \code{dir}, as \command{duzu2 export ACQ -o DIR}
writes it: one file per trace, the spectra, \file{sampleinfo.xml} and \file{manifest.json}
(written last), in each format asked for; with \code{peaks}, a peak table per chromatogram
trace, and with \code{wavelength}, the DAD band signal as one more trace. The files are the
command's, byte for byte.
}
\usage{
export_acquisition(acq, dir, formats = "csv", minutes = FALSE, apply_offsets = FALSE,
                   force = FALSE, salvage = FALSE, mzml_compression = NULL,
                   mzml_precision = NULL, peaks = FALSE, wavelength = NULL, bandwidth = 4,
                   reference = NULL, reference_bandwidth = 100)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
  \item{dir}{the directory to write into, created when missing; never the acquisition's own.}
  \item{formats}{the formats: \code{"csv"}, \code{"json"}, \code{"mzml"}, \code{"andi"}.}
  \item{minutes, apply_offsets}{as \option{--minutes} and \option{--apply-offsets}: the times
    of every file in minutes, with each declaration's time offset added.}
  \item{force}{\code{TRUE} to write into a directory that is not empty (\option{--force}):
    the export's files replace files of the same name, other files stay.}
  \item{salvage}{\code{TRUE} to rescue what a damaged acquisition still holds
    (\option{--salvage}); what was left out is listed in \file{manifest.json}.}
  \item{mzml_compression}{\code{"none"} or \code{"zlib"} (\option{--mzml-compression}), or
    \code{NULL} for the command's default; needs \code{"mzml"} among the formats.}
  \item{mzml_precision}{64 or 32 (\option{--mzml-precision}), or \code{NULL}.}
  \item{peaks}{\code{TRUE} for a peak table per chromatogram trace in every format
    (\option{--peaks}: CSV and JSON peak files, the ANDI peak variables, mzML user
    parameters), found with the defaults; a list of the parameters of \code{\link{peaks}}
    (\code{list(dead_time = 30)}) to find them with those, times in seconds on the export's
    clock whatever \code{minutes} says; \code{FALSE} for none.}
  \item{wavelength, bandwidth, reference, reference_bandwidth}{the DAD band signal, as for
    \code{\link{signal}} (\option{--wavelength} and the band options), written as one more
    trace in every format; \code{NULL} for none.}
}
\value{
Invisibly, a list of what was written: \code{files} (the manifest not counted),
\code{traces}, \code{spectra}, \code{sample_info} (whether \file{sampleinfo.xml} was copied),
\code{partial} (a rescue left something out) and \code{lost} (how many traces and spectra it
left out).
}
\section{Errors}{
A directory that is not empty without \code{force}, or the acquisition's own, is a
\code{duzu2_export_refused_error}; an unknown format or an mzML option without \code{"mzml"} a
\code{duzu2_invalid_argument_error}, as are a peak parameter out of its range and a band outside
the wavelength axis. A failed export leaves no partial file behind.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-export"), force = TRUE)
acq <- read_acquisition(dir)
out <- file.path(tempdir(), "demo-export-csv")
written <- export_acquisition(acq, out, c("csv", "json"), force = TRUE)
written$traces
head(list.files(out))
with_peaks <- file.path(tempdir(), "demo-export-peaks")
export_acquisition(acq, with_peaks, "csv", force = TRUE, peaks = list(dead_time = 30),
                   wavelength = 254)
grep("peaks", list.files(with_peaks), value = TRUE)
close(acq)
}
