tavro_fuzz_target(fuzz_lang_text LangTextFuzz.cpp ${ROOT}/app/LangTextRules.cpp ${ROOT}/app/SafeFormat.cpp)
