(ns standin.graph
  "Loads a graph folder in Logseq's file layout (pages/*.md, journals/YYYY_MM_DD.md and the
  stand-in's own standin.json) into a datascript database with the attributes of Logseq's file
  graphs, derived the way Logseq derives them."
  (:require ["crypto" :as crypto]
            ["fs" :as fs]
            ["path" :as path]
            [clojure.string :as str]
            [datascript.core :as d]
            [standin.dates :as dates]
            [standin.outline :as outline]))

(def schema
  "Logseq 0.10's schema for the attributes the stand-in derives."
  {:block/uuid {:db/unique :db.unique/identity}
   :block/name {:db/unique :db.unique/identity}
   :block/original-name {:db/unique :db.unique/identity}
   :block/parent {:db/valueType :db.type/ref :db/index true}
   :block/left {:db/valueType :db.type/ref :db/index true}
   :block/page {:db/valueType :db.type/ref :db/index true}
   :block/refs {:db/valueType :db.type/ref :db/cardinality :db.cardinality/many}
   :block/path-refs {:db/valueType :db.type/ref :db/cardinality :db.cardinality/many}
   :block/tags {:db/valueType :db.type/ref :db/cardinality :db.cardinality/many}
   :block/alias {:db/valueType :db.type/ref :db/cardinality :db.cardinality/many}
   :block/namespace {:db/valueType :db.type/ref}
   :block/file {:db/valueType :db.type/ref}
   :block/journal-day {:db/index true}
   :file/path {:db/unique :db.unique/identity}})

;; Pages other than journals carry this fixed creation time, so that answers are the same on
;; every machine and every run (file times differ from clone to clone).
(def ^:private fixed-page-time 1704067200000)

(defn stable-uuid
  "A version-4-shaped uuid derived from a text, the same on every run."
  [text]
  (let [h (-> (crypto/createHash "sha1") (.update text) (.digest "hex"))]
    (str (subs h 0 8) "-" (subs h 8 12) "-4" (subs h 13 16) "-a" (subs h 17 20) "-" (subs h 20 32))))

;; ---------------------------------------------------------------------------------------------
;; Files

(defn- md-files
  "The .md files of one sub-folder, as paths relative to the graph folder, in name order."
  [dir sub]
  (let [folder (path/join dir sub)]
    (if (and (fs/existsSync folder) (.isDirectory (fs/statSync folder)))
      (->> (fs/readdirSync folder) (filter #(str/ends-with? % ".md")) sort (mapv #(str sub "/" %)))
      [])))

(defn- decode-file-name
  "The page name a file name stands for: ___ separates namespace levels and %XX escapes the
  characters that a file name cannot hold, as in Logseq's triple-lowbar file names."
  [file-name]
  (let [base (str/replace (subs file-name 0 (- (count file-name) 3)) "___" "/")]
    (try (js/decodeURIComponent base) (catch :default _ base))))

(defn- read-page-file
  "One page file: its page name and journal date (nil for other pages) and its blocks. A title::
  property names the page in place of its file name."
  [dir rel]
  (let [blocks (outline/parse-page (fs/readFileSync (path/join dir rel) "utf8"))
        file-name (path/basename rel)
        date (when (str/starts-with? rel "journals/") (dates/parse-file-name file-name))
        pre-block (when (:pre-block? (first blocks)) (first blocks))
        title (some (fn [[k v]] (when (= k "title") v)) (:text-values pre-block))]
    {:file rel
     :date date
     :original-name (cond date (apply dates/title date)
                          (seq title) title
                          :else (decode-file-name file-name))
     :blocks blocks}))

;; ---------------------------------------------------------------------------------------------
;; Pages
;;
;; Loading works on a loader: the pages by lower-case name (a JS Map of page maps; insertion
;; order is entity-id order) and the next entity id. It is mutable because a large graph has
;; hundreds of thousands of blocks and the persistent equivalent is several times slower here.

(defn- new-loader [] #js {:pages (js/Map.) :next 1})

(defn- next-eid! [ld]
  (let [e (.-next ld)]
    (set! (.-next ld) (inc e))
    e))

(defn- page-of [ld lc] (.get (.-pages ld) lc))

(defn- put-page! [ld page] (.set (.-pages ld) (:name page) page))

(defn- all-pages [ld] (js/Array.from (.values (.-pages ld))))

(defn- namespace-parent
  "The parent namespace of a namespaced page name (a/b/c → a/b), or nil."
  [original]
  (when-let [i (str/last-index-of original "/")]
    (let [parent (str/trim (subs original 0 i))]
      (when (and (seq parent) (seq (str/trim (subs original (inc i))))) parent))))

(defn- ensure-page!
  "The lower-case name of the page written as `written`, creating it (and its namespace parents)
  when it does not exist yet; nil for a blank name. A name written as a journal title is that
  day's journal page."
  [ld written]
  (let [original (str/trim written)
        lc (str/lower-case original)]
    (when (seq lc)
      (when-not (page-of ld lc)
        (let [date (dates/parse-title original)
              page {:eid (next-eid! ld) :name lc :original-name original :date date}]
          (put-page! ld page)
          (when-let [parent (and (not date) (namespace-parent original))]
            (put-page! ld (assoc page :namespace (ensure-page! ld parent))))))
      lc)))

(defn- register-file-pages!
  "Creates the pages that have files, in file order. A second file for a page that already has
  one is left out with a warning, as Logseq refuses it."
  [ld files]
  (doseq [{:keys [file original-name date blocks]} files]
    (let [original (str/trim original-name)
          lc (str/lower-case original)]
      (cond
        (str/blank? lc) (js/console.error (str "standin: " file " names no page; left out"))
        (:file (page-of ld lc))
        (js/console.error (str "standin: " file " names the page of " (:file (page-of ld lc)) "; left out"))
        :else
        (let [existing (page-of ld lc)
              page (or existing {:eid (next-eid! ld) :name lc})
              _ (put-page! ld page)
              ns (when (and (not existing) (not date))
                   (some->> (namespace-parent original) (ensure-page! ld)))]
          ;; A namespace parent made for an earlier file takes its name as its own file writes it.
          (put-page! ld (cond-> (assoc (page-of ld lc) :original-name original :date date
                                       :file file :blocks blocks)
                          ns (assoc :namespace ns))))))))

;; ---------------------------------------------------------------------------------------------
;; Blocks

(defn- number-blocks!
  "Gives every block an entity id and a uuid (its id:: property, else one derived from its file
  and position). Returns the JS Map from uuid to entity id."
  [ld]
  (let [uuids (js/Map.)]
    (doseq [{:keys [file blocks] :as page} (all-pages ld) :when file]
      (put-page! ld (assoc page :blocks
                           (into [] (map-indexed
                                     (fn [i b]
                                       (let [derived (stable-uuid (str file "#" i))
                                             wanted (or (:uuid b) derived)
                                             uuid (if (.has uuids wanted)
                                                    (do (js/console.error (str "standin: " file ": id " wanted
                                                                               " is used twice; the later block gets another"))
                                                        derived)
                                                    wanted)
                                             eid (next-eid! ld)]
                                         (.set uuids uuid eid)
                                         (assoc b :eid eid :uuid uuid))))
                                 blocks))))
    uuids))

(defn- resolve-refs!
  "Turns every block's written references into entity ids (:refs), creating the pages they name;
  a ((uuid)) that names no block is left out. Page properties alias:: and tags:: become the
  page's :alias and :tags."
  [ld uuids]
  (doseq [{:keys [file blocks name] :as page} (all-pages ld) :when file]
    (let [eid-of #(:eid (page-of ld %))
          resolved (mapv (fn [{:keys [page-refs block-refs] :as b}]
                           (assoc b :refs (if (and (empty? page-refs) (empty? block-refs))
                                            []
                                            (into [] (distinct)
                                                  (concat (keep #(some->> (ensure-page! ld %) eid-of) page-refs)
                                                          (keep #(.get uuids %) block-refs))))))
                         blocks)
          props (into {} (:properties (first (filter :pre-block? resolved))))
          related (fn [k] (into [] (comp (keep #(ensure-page! ld %)) (remove #{name}) (distinct)) (get props k)))]
      (put-page! ld (assoc (page-of ld name) :blocks resolved :alias (related "alias") :tags (related "tags"))))))

;; ---------------------------------------------------------------------------------------------
;; Datoms

(defn- property-map [pairs] (into {} (map (fn [[k v]] [(keyword k) v])) pairs))

(defn- add-page-datoms! [out ld files {:keys [eid name original-name date file namespace alias tags blocks]}]
  (let [add! (fn [a v] (.push out (d/datom eid a v)))
        eid-of #(:eid (page-of ld %))
        pre-block (when (:pre-block? (first blocks)) (first blocks))
        created (if date (apply dates/utc-ms date) fixed-page-time)]
    (add! :block/name name)
    (add! :block/original-name original-name)
    (add! :block/uuid (uuid (stable-uuid (str "page:" name))))
    (add! :block/journal? (some? date))
    (add! :block/format :markdown)
    (add! :block/created-at created)
    (add! :block/updated-at created)
    (when date (add! :block/journal-day (apply dates/day-number date)))
    (when file (add! :block/file (.get files file)))
    (when namespace (add! :block/namespace (eid-of namespace)))
    (when (seq (:properties pre-block))
      (add! :block/properties (property-map (:properties pre-block)))
      (add! :block/properties-text-values (property-map (:text-values pre-block))))
    (doseq [a alias] (add! :block/alias (eid-of a)))
    (doseq [t tags] (add! :block/tags (eid-of t)))))

(defn- add-block-datoms!
  "Adds the datoms of a page's blocks. A block's path refs are its own refs, its parents' refs
  and its page."
  [out page-eid blocks]
  (let [path-refs (js/Array. (count blocks))]
    (dorun
     (map-indexed
      (fn [i {:keys [eid uuid content parent left refs marker properties text-values pre-block?]}]
        (let [add! (fn [a v] (.push out (d/datom eid a v)))
              parent-eid (if parent (:eid (nth blocks parent)) page-eid)
              own-path (into (if parent (aget path-refs parent) #{page-eid}) refs)]
          (aset path-refs i own-path)
          (add! :block/uuid (cljs.core/uuid uuid))
          (add! :block/content content)
          (add! :block/page page-eid)
          (add! :block/parent parent-eid)
          (add! :block/left (if left (:eid (nth blocks left)) parent-eid))
          (add! :block/format :markdown)
          (when marker (add! :block/marker marker))
          (when pre-block? (add! :block/pre-block? true))
          (when (seq properties)
            (add! :block/properties (property-map properties))
            (add! :block/properties-text-values (property-map text-values))
            (add! :block/properties-order (mapv (comp keyword first) properties)))
          (doseq [r refs] (add! :block/refs r))
          (doseq [r own-path] (add! :block/path-refs r))))
      blocks))))

(defn- children-index
  "A JS Map from the entity id of each page and block to its children's entity ids in order (a
  page's children are its top-level blocks)."
  [pages]
  (let [idx (js/Map.)]
    (doseq [{:keys [eid blocks]} pages
            {:keys [parent] :as b} blocks]
      (let [p (if parent (:eid (nth blocks parent)) eid)]
        (when-not (.has idx p) (.set idx p #js []))
        (.push (.get idx p) (:eid b))))
    idx))

;; ---------------------------------------------------------------------------------------------
;; Settings and loading

(defn current-problem
  "Why a description of what is current in the app is not valid, or nil. Its members, each
  optional: currentPage (a page name or, when zoomed into a block, a block uuid), currentBlock
  (a block uuid) and selectedBlocks (a list of block uuids); null means none."
  [current]
  (let [uuid? #(and (string? %) (re-matches outline/uuid-pattern %))]
    (cond
      (not (map? current)) "the current state must be a JSON object"
      :else
      (or (some #(when-not (#{"currentPage" "currentBlock" "selectedBlocks"} %) (str "unknown member: " %))
                (keys current))
          (let [v (get current "currentPage")] (when-not (or (nil? v) (string? v)) "currentPage must be a string or null"))
          (let [v (get current "currentBlock")] (when-not (or (nil? v) (uuid? v)) "currentBlock must be a block uuid or null"))
          (let [v (get current "selectedBlocks")]
            (when-not (or (nil? v) (and (vector? v) (every? uuid? v)))
              "selectedBlocks must be a list of block uuids or null"))))))

(defn- read-settings
  "The fixture's standin.json: the open graph and what is current in the app."
  [dir]
  (let [f (path/join dir "standin.json")
        settings (if (fs/existsSync f) (js->clj (js/JSON.parse (fs/readFileSync f "utf8"))) {})
        default-graph {"name" (path/basename dir) "path" dir}
        current (when (map? settings) (dissoc settings "graph"))
        graph (get settings "graph" default-graph)]
    (when-let [problem (or (when-not (map? settings) "it must hold a JSON object")
                           (when-not (or (nil? graph) (map? graph)) "graph must be an object or null")
                           (current-problem current))]
      (throw (js/Error. (str "standin.json: " problem))))
    {:graph (some->> graph (merge default-graph))
     :current current}))

(defn- graph-datoms
  "The datoms and the children index of the graph folder's pages."
  [dir]
  (let [ld (new-loader)
        _ (register-file-pages! ld (map #(read-page-file dir %)
                                        (concat (md-files dir "pages") (md-files dir "journals"))))
        _ (resolve-refs! ld (number-blocks! ld))
        pages (all-pages ld)
        files (js/Map.)
        out #js []]
    (doseq [{:keys [file]} pages :when file] (.set files file (next-eid! ld)))
    (doseq [page pages] (add-page-datoms! out ld files page))
    (doseq [{:keys [eid blocks]} pages] (add-block-datoms! out eid blocks))
    (doseq [[file eid] (js/Array.from (.entries files))] (.push out (d/datom eid :file/path file)))
    [out (children-index pages)]))

(defn load-graph
  "Reads the graph folder. Returns {:db :children :graph :current}: the database, the children
  index (a JS Map), the open graph ({\"name\" \"path\"} or nil) and what is current in the app.
  Throws an Error with a message when the folder cannot be read."
  [dir]
  (let [dir (path/resolve dir)
        _ (when-not (and (fs/existsSync dir) (.isDirectory (fs/statSync dir)))
            (throw (js/Error. (str "graph folder not found: " dir))))
        settings (read-settings dir)
        ;; The parsed pages are dropped before the database is built, which for a large graph
        ;; needs all the memory it can get.
        [datoms children] (graph-datoms dir)]
    (merge settings {:db (d/init-db datoms schema) :children children})))
