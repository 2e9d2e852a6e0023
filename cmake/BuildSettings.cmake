# Build-time values that must not appear as literals in the code. Change them
# with -D on the first configure; every script and the program read them from
# the generated buildconfig.h or from this cache, so they stay in one place.

set(TAV_PASSPHRASE "tcKD4K#cz2AMFBUlzmCX1WOngFt3TZC" CACHE STRING
    "Passphrase (31 ASCII characters) that encrypts config.dat")
set(TAV_DB_PASSWORD "tav-Demo-2026" CACHE STRING
    "Default database password written on the first run and used by the private server")
set(TAV_BF_API_KEY "a25fc7e73c6744835beee8f80f609cc1" CACHE STRING
    "Default key of the company registry service (32 lower-case hex digits)")
set(TAV_REGISTRY_URL "" CACHE STRING
    "Default base address of the company registry service (overridden by TAV_REGISTRY_URL in the environment)")
set(TAV_VATLIST_URL "https://wl-api.mf.gov.pl" CACHE STRING
    "Default base address of the register of VAT taxpayers (overridden by TAV_VATLIST_URL in the environment)")
set(TAV_SAMPLE_ADDRESS1 "ul. Przykładowa 1" CACHE STRING "First-run firm street line")
set(TAV_SAMPLE_ADDRESS2 "00-001, Warszawa" CACHE STRING "First-run firm postal code and town line")
set(TAV_PDF_AUTHOR "Tavola" CACHE STRING "Author field of generated PDF files")
set(TAV_PDF_PRODUCER "Tavola PDF" CACHE STRING "Producer field of generated PDF files")

string(LENGTH "${TAV_PASSPHRASE}" _tav_pass_len)
if(NOT _tav_pass_len EQUAL 31)
  message(FATAL_ERROR "TAV_PASSPHRASE must have exactly 31 characters")
endif()
if(NOT TAV_BF_API_KEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "TAV_BF_API_KEY must be lower-case hexadecimal")
endif()
