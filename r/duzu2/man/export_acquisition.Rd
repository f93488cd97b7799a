\name{export_acquisition}
\alias{export_acquisition}
\title{Export an acquisition as the duzu2 command does}
\description{
Writes everything the acquisition holds into \code{dir}, as \command{duzu2 export ACQ -o DIR}
writes it: one file per trace, the spectra, \file{sampleinfo.xml} and \file{manifest.json}
(written last), in each format asked for. The files are the command's, byte for byte.
}
\usage{
export_acquisition(acq, dir, formats = "csv", minutes = FALSE, apply_offsets = FALSE,
                   force = FALSE, salvage = FALSE, mzml_compression = NULL,
                   mzml_precision = NULL)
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
\code{duzu2_invalid_argument_error}. A failed export leaves no partial file behind.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-export"), force = TRUE)
acq <- read_acquisition(dir)
out <- file.path(tempdir(), "demo-export-csv")
written <- export_acquisition(acq, out, c("csv", "json"), force = TRUE)
written$traces
head(list.files(out))
close(acq)
}
