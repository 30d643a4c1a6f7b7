(ns standin.gen
  "Writes a synthetic graph in Logseq's file layout, the same for the same page count and seed:
  journals over several years, pages with links that favour a few popular pages, aliases
  (some shared by two pages), namespaces, properties of every kind, tasks and block references."
  (:require ["fs" :as fs]
            ["path" :as path]
            [clojure.string :as str]
            [standin.dates :as dates]))

(def ^:private adjectives
  ["Quiet" "Bright" "Hidden" "Open" "Rapid" "Silent" "Golden" "Northern" "Urban" "Ancient"
   "Modern" "Digital" "Curious" "Gentle" "Bold" "Frozen" "Hollow" "Lucky" "Patient" "Restless"
   "Shared" "Simple" "Steady" "Swift" "Tiny" "Vast" "Wild" "Young" "Early" "Late" "Café" "Über"
   "Crimson" "Distant" "Eager" "Fragile" "Grand" "Humble" "Iron" "Jolly"])

(def ^:private nouns
  ["Garden" "River" "Engine" "Library" "Harbor" "Signal" "Market" "Orbit" "Canvas" "Bridge"
   "Compass" "Forest" "Lantern" "Meadow" "Notebook" "Outline" "Pattern" "Quarry" "Recipe" "Sketch"
   "Theory" "Utility" "Voyage" "Window" "Archive" "Beacon" "Cipher" "Delta" "Echo" "Fable"
   "Gateway" "Horizon" "Island" "Journal" "Kernel" "Ledger" "Mosaic" "Network" "Oasis" "Prism"
   "Ritual" "Summit" "Thread" "Vector" "Workshop" "Zenith" "Straße" "東京"])

(def ^:private areas ["Work" "Home" "Research" "Reading" "Projects" "Health" "Travel" "Learning"])

(def ^:private markers ["TODO" "DOING" "DONE" "LATER" "NOW" "WAITING" "CANCELED"])

(def ^:private statuses ["active" "paused" "done" "idea"])

;; ---------------------------------------------------------------------------------------------
;; A small seeded generator (mulberry32), so the output depends on the seed alone.

(defn- rng [seed]
  (let [state (volatile! (bit-or seed 0))]
    (fn []
      (let [s (vswap! state #(bit-or (+ % 0x6D2B79F5) 0))
            t (js/Math.imul (bit-xor s (unsigned-bit-shift-right s 15)) (bit-or s 1))
            t (bit-xor t (+ t (js/Math.imul (bit-xor t (unsigned-bit-shift-right t 7)) (bit-or t 61))))]
        (/ (unsigned-bit-shift-right (bit-xor t (unsigned-bit-shift-right t 14)) 0) 4294967296)))))

(defn- below [rand n] (js/Math.floor (* (rand) n)))

(defn- pick [rand xs] (nth xs (below rand (count xs))))

(defn- chance? [rand p] (< (rand) p))

(defn- popular
  "An index below n that favours small indices, so a few pages collect many links."
  [rand n]
  (js/Math.floor (* n (js/Math.pow (rand) 3))))

(defn- uuid-from [rand]
  (let [hex (fn [k] (apply str (repeatedly k #(.toString (below rand 16) 16))))]
    (str (hex 8) "-" (hex 4) "-4" (hex 3) "-a" (hex 3) "-" (hex 12))))

;; ---------------------------------------------------------------------------------------------
;; Names

(defn- page-names
  "n distinct page names; about one in ten is namespaced (Area/Name or Area/Sub/Name)."
  [rand n]
  (loop [i 0, seen #{}, out (transient [])]
    (if (= i n)
      (persistent! out)
      (let [base (str (pick rand adjectives) " " (pick rand nouns))
            base (if (contains? seen (str/lower-case base)) (str base " " i) base)
            name (cond
                   (chance? rand 0.07) (str (pick rand areas) "/" base)
                   (chance? rand 0.03) (str (pick rand areas) "/" (pick rand nouns) "/" base)
                   :else base)]
        (if (contains? seen (str/lower-case name))
          (recur i seen out)
          (recur (inc i) (conj seen (str/lower-case name)) (conj! out name)))))))

(defn- file-name [page-name]
  (str (str/replace page-name "/" "___") ".md"))

(defn- journal-dates
  "n consecutive days ending on 2025-06-30, oldest first."
  [n]
  (let [end (js/Date.UTC 2025 5 30)]
    (for [k (range (dec n) -1 -1)
          :let [d (js/Date. (- end (* k 86400000)))]]
      [(.getUTCFullYear d) (inc (.getUTCMonth d)) (.getUTCDate d)])))

;; ---------------------------------------------------------------------------------------------
;; Text

(defn- link [rand names] (str "[[" (nth names (popular rand (count names))) "]]"))

(defn- shuffle-with [rand xs]
  (let [a (into-array xs)]
    (doseq [i (range (dec (count a)) 0 -1)]
      (let [j (below rand (inc i)), t (aget a i)]
        (aset a i (aget a j))
        (aset a j t)))
    (vec a)))

(defn- sentence
  "One block's first line: words, links to pages, now and then a tag, a task marker or a
  reference to a block written earlier."
  [rand names ref-targets]
  (let [words (repeatedly (+ 3 (below rand 8)) #(str/lower-case (pick rand nouns)))
        parts (cond-> (vec words)
                (chance? rand 0.6) (conj (link rand names))
                (chance? rand 0.25) (conj (link rand names))
                (chance? rand 0.1) (conj (str "#" (str/lower-case (pick rand nouns))))
                (and (seq @ref-targets) (chance? rand 0.03)) (conj (str "((" (pick rand @ref-targets) "))")))]
    (str (when (chance? rand 0.1) (str (pick rand markers) " "))
         (str/join " " (shuffle-with rand parts)))))

(defn- blocks-text
  "The outline of one page: one to eight top-level blocks, some with children."
  [rand names ref-targets]
  (let [lines (transient [])]
    (dotimes [_ (inc (below rand 4))]
      (conj! lines (str "- " (sentence rand names ref-targets)))
      (when (chance? rand 0.05)
        (let [id (uuid-from rand)]
          (conj! lines (str "  id:: " id))
          (vswap! ref-targets conj id)))
      (dotimes [_ (if (chance? rand 0.4) (below rand 4) 0)]
        (conj! lines (str "\t- " (sentence rand names ref-targets)))
        (when (chance? rand 0.2)
          (conj! lines (str "\t\t- " (sentence rand names ref-targets))))))
    (str/join "\n" (persistent! lines))))

(defn- page-properties
  "The property lines that head a page, of every kind Logseq types: text, number, boolean, page
  reference, comma list (tags, alias) and quoted text."
  [rand names i alias-of]
  (cond-> []
    (chance? rand 0.3) (conj (str "type:: [[" (pick rand ["project" "person" "topic" "book"]) "]]"))
    (chance? rand 0.3) (conj (str "status:: " (pick rand statuses)))
    (chance? rand 0.2) (conj (str "rating:: " (inc (below rand 5))))
    (chance? rand 0.1) (conj (str "archived:: " (pick rand ["true" "false"])))
    (chance? rand 0.2) (conj (str "tags:: " (str/lower-case (pick rand nouns)) ", " (str/lower-case (pick rand nouns))))
    (chance? rand 0.1) (conj (str "owner:: " (link rand names)))
    (chance? rand 0.05) (conj (str "motto:: \"" (pick rand adjectives) ", " (pick rand nouns) "\""))
    (alias-of i) (conj (str "alias:: " (str/join ", " (alias-of i))))))

(defn- aliases
  "page index → alias names, for about one page in twenty; one alias in ten is shared with the
  page before, so that some names are ambiguous."
  [rand n]
  (loop [i 0, out {}, last-alias nil]
    (if (= i n)
      out
      (if (chance? rand 0.05)
        (let [own (str (pick rand nouns) " " (pick rand ["Alias" "Nickname" "Shortcut"]) " " i)
              names (if (and last-alias (chance? rand 0.1)) [own last-alias] [own])]
          (recur (inc i) (assoc out i names) own))
        (recur (inc i) out last-alias)))))

;; ---------------------------------------------------------------------------------------------
;; Writing

(defn generate!
  "Writes `pages` page files (a fifth of them journals, at most ten years of them) into out."
  [pages seed out]
  (let [rand (rng seed)
        journal-count (min (quot pages 5) 3650)
        names (page-names rand (- pages journal-count))
        alias-of (aliases rand (count names))
        ref-targets (volatile! [])]
    (fs/mkdirSync (path/join out "pages") #js {:recursive true})
    (fs/mkdirSync (path/join out "journals") #js {:recursive true})
    (doseq [[i name] (map-indexed vector names)]
      (let [props (page-properties rand names i alias-of)]
        (fs/writeFileSync (path/join out "pages" (file-name name))
                          (str (when (seq props) (str (str/join "\n" props) "\n\n"))
                               (blocks-text rand names ref-targets) "\n"))))
    (doseq [date (journal-dates journal-count)]
      (fs/writeFileSync (path/join out "journals" (apply dates/file-name date))
                        (str (blocks-text rand names ref-targets) "\n")))
    (fs/writeFileSync (path/join out "standin.json")
                      (js/JSON.stringify #js {"graph" #js {"name" (str "gen-" pages "-" seed)
                                                           "path" (str "/graphs/gen-" pages "-" seed)}
                                              "currentPage" (first names)}
                                         nil 2))))

(defn- fail! [message]
  (js/console.error (str "gen: " message "\nusage: gen --pages N --seed S --out DIR"))
  (js/process.exit 2))

(defn -main [& argv]
  (when (odd? (count argv)) (fail! "every option needs a value"))
  (let [opts (apply hash-map argv)
        whole (fn [flag] (let [v (get opts flag)]
                           (if (re-matches #"\d{1,9}" (or v "")) (js/parseInt v 10) (fail! (str flag " needs a whole number")))))
        pages (whole "--pages")
        seed (whole "--seed")
        out (or (get opts "--out") (fail! "--out is required"))]
    (when-let [unknown (seq (remove #{"--pages" "--seed" "--out"} (keys opts)))]
      (fail! (str "unknown option " (first unknown))))
    (when (< pages 1) (fail! "--pages must be at least 1"))
    (when (and (fs/existsSync out) (pos? (.-length (fs/readdirSync out))))
      (fail! (str out " exists and is not empty")))
    (generate! pages seed out)
    nil))
