\name{sample_info}
\alias{sample_info}
\title{The sample information of an acquisition}
\description{
The bytes of the acquisition's \file{sampleinfo.xml} exactly as stored, and its fields. The
document is read safely: no network access and no entity expanded.
}
\usage{
sample_info(acq)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
}
\value{
A list of \code{xml}, the bytes of the file (a raw vector: \code{rawToChar(x$xml)} gives the
text); \code{well_formed}, whether they are a well-formed XML document without a document type
declaration; and \code{fields}, a named character vector of the document's fields in document
order (empty unless \code{well_formed}): an element's text named by its path below the root
(\code{"SampleName"}), an attribute by its element's path, \code{"@"} and its name
(\code{"InjectionVolume@unit"}).
}
\section{Errors}{
A file that cannot be read is a \code{duzu2_file_system_error}. An acquisition without
\file{sampleinfo.xml} has no bytes and no fields, as one with an empty file.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-sample"), force = TRUE)
acq <- read_acquisition(dir)
info <- sample_info(acq)
info$fields[["SampleName"]]
cat(rawToChar(info$xml))
close(acq)
}
