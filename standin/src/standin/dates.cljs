(ns standin.dates
  "Journal dates as a Logseq file graph spells them: the file name YYYY_MM_DD.md, the page
  title in Logseq's default format (\"Jan 31st, 2024\") and the journal day 20240131."
  (:require [clojure.string :as str]))

(def ^:private months ["Jan" "Feb" "Mar" "Apr" "May" "Jun" "Jul" "Aug" "Sep" "Oct" "Nov" "Dec"])

(defn- days-in-month [year month]
  (case month
    2 (if (and (zero? (mod year 4)) (or (pos? (mod year 100)) (zero? (mod year 400)))) 29 28)
    (4 6 9 11) 30
    31))

(defn valid-date? [year month day]
  (and (<= 1000 year 9999) (<= 1 month 12) (<= 1 day (days-in-month year month))))

(defn- ordinal [day]
  (str day (cond (<= 11 (mod day 100) 13) "th"
                 (= 1 (mod day 10)) "st"
                 (= 2 (mod day 10)) "nd"
                 (= 3 (mod day 10)) "rd"
                 :else "th")))

(defn title
  "The journal page's title for a date, such as \"Feb 29th, 2024\"."
  [year month day]
  (str (nth months (dec month)) " " (ordinal day) ", " year))

(defn day-number [year month day]
  (+ (* year 10000) (* month 100) day))

(defn file-name
  "The journal file's name for a date, such as \"2024_02_29.md\"."
  [year month day]
  (let [pad #(.padStart (str %) 2 "0")]
    (str year "_" (pad month) "_" (pad day) ".md")))

(defn- checked [year month day]
  (when (valid-date? year month day) [year month day]))

(defn parse-file-name
  "[year month day] of a journal file name, or nil."
  [file-name]
  (when-let [[_ y m d] (re-matches #"(\d{4})_(\d{2})_(\d{2})\.md" file-name)]
    (checked (js/parseInt y 10) (js/parseInt m 10) (js/parseInt d 10))))

(def ^:private title-pattern
  #"(?i)(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec) (\d{1,2})(st|nd|rd|th), (\d{4})")

(defn parse-title
  "[year month day] of a page name written as a journal title (any letter case), or nil. The
  ordinal suffix must be the right one, as Logseq only ever writes that."
  [name]
  (when-let [[_ mon d _ y] (re-matches title-pattern (str/trim name))]
    (let [month (inc (.indexOf (clj->js (map str/lower-case months)) (str/lower-case mon)))
          [year day] [(js/parseInt y 10) (js/parseInt d 10)]]
      (when (and (valid-date? year month day)
                 (= (str/lower-case (title year month day)) (str/lower-case (str/trim name))))
        [year month day]))))

(defn utc-ms
  "Midnight UTC of the date, in milliseconds."
  [year month day]
  (js/Date.UTC year (dec month) day))
